#include "scraper/HitContext.h"

#include "scraper/HtmlReading.h"

namespace {

// How far from the hit the page is read at the most: tags and references take room that the
// reader never sees.
constexpr qsizetype RawReach = 4096;
// How many characters of the page's text are read on each side: enough for ContextReach
// characters as the reader sees them, references and runs of white space counted in full.
constexpr qsizetype TextReach = 2 * ContextReach + 16;

constexpr QStringView Ellipsis = u"…";

// Text as its reader sees it: tags gone (those that break a line leave a blank), references
// decoded, white space folded to single blanks.
QString readerText(QStringView raw) {
    // Never longer than the raw text: a tag leaves one blank at the most, a reference fewer
    // characters than it has.
    QString out(raw.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* end = begin;
    const auto put = [&](QChar c) {
        if (!isBlankUnit(c.unicode()))
            *end++ = c.unicode();
        else if (end == begin || end[-1] != u' ')
            *end++ = u' ';
    };
    for (qsizetype i = 0; i < raw.size();) {
        const QChar c = raw[i];
        if (c == u'<') {
            const qsizetype close = raw.indexOf(u'>', i);
            const qsizetype tagEnd = close < 0 ? raw.size() : close + 1;
            if (!isInlineTag(raw.sliced(i, tagEnd - i)))
                put(u' ');
            i = tagEnd;
        } else if (c == u'&') {
            QString decoded;
            qsizetype length = 1;
            if (decodeReference(raw, i, decoded, length)) {
                for (QChar d : decoded)
                    put(d);
            } else {
                put(c);
            }
            i += length;
        } else {
            put(c);
            ++i;
        }
    }
    out.truncate(end - begin);
    return out;
}

// Where the hit lies inside a tag, the index of that tag's "<"; else -1.
qsizetype enclosingTag(QStringView page, qsizetype at) {
    const qsizetype stop = qMax<qsizetype>(0, at - RawReach);
    for (qsizetype i = at - 1; i >= stop; --i) {
        if (page[i] == u'>')
            return -1;
        if (page[i] == u'<')
            return i;
    }
    return -1;
}

// Folded white space, tags kept: a tag as its reader would read its source.
QString foldedSource(QStringView raw) {
    QString out;
    for (QChar c : raw) {
        if (isBlankUnit(c.unicode())) {
            if (out.isEmpty() || out.back() != u' ')
                out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The last ContextReach characters of before and the first of after, each cut at a word boundary.
QString compose(QString before, const QString& hit, QString after) {
    bool cutBefore = false;
    if (before.size() > ContextReach) {
        qsizetype from = before.size() - ContextReach;
        const qsizetype blank = before.indexOf(u' ', from);
        if (blank >= 0)
            from = blank + 1;
        before = before.sliced(from);
        cutBefore = true;
    }
    bool cutAfter = false;
    if (after.size() > ContextReach) {
        qsizetype to = ContextReach;
        const qsizetype blank = after.lastIndexOf(u' ', to);
        if (blank > 0)
            to = blank;
        after.truncate(to);
        cutAfter = true;
    }
    QString result = (cutBefore ? Ellipsis.toString() : QString()) + before +
                     HitMarkOpen.toString() + hit + HitMarkClose.toString() + after +
                     (cutAfter ? Ellipsis.toString() : QString());
    return result.trimmed();
}

} // namespace

QString hitContext(QStringView page, qsizetype at, qsizetype length) {
    at = qBound<qsizetype>(0, at, page.size());
    length = qBound<qsizetype>(0, length, page.size() - at);
    const qsizetype hitEnd = at + length;
    if (const qsizetype tag = enclosingTag(page, at); tag >= 0) {
        const qsizetype close = page.indexOf(u'>', hitEnd);
        const qsizetype tagEnd = close < 0 || close - hitEnd > RawReach
                                     ? qMin(page.size(), hitEnd + RawReach)
                                     : close + 1;
        return compose(foldedSource(page.sliced(tag, at - tag)),
                       foldedSource(page.sliced(at, length)),
                       foldedSource(page.sliced(hitEnd, tagEnd - hitEnd)));
    }
    // The stretches read before and after the hit hold whole tags only, and about TextReach
    // characters of text besides them.
    const qsizetype stop = qMax<qsizetype>(0, at - RawReach);
    qsizetype from = at;
    for (qsizetype text = 0; from > stop && text < TextReach;) {
        if (page[from - 1] == u'>') {
            const qsizetype open = page.sliced(stop, from - 1 - stop).lastIndexOf(u'<');
            if (open < 0)
                break; // a tag that begins too far away, or no tag at all
            from = stop + open;
        } else {
            --from;
            ++text;
        }
    }
    const qsizetype end = qMin(page.size(), hitEnd + RawReach);
    qsizetype to = hitEnd;
    for (qsizetype text = 0; to < end && text < TextReach;) {
        if (page[to] == u'<') {
            const qsizetype close = page.sliced(to, end - to).indexOf(u'>');
            if (close < 0)
                break;
            to += close + 1;
        } else {
            ++to;
            ++text;
        }
    }
    return compose(readerText(page.sliced(from, at - from)), readerText(page.sliced(at, length)),
                   readerText(page.sliced(hitEnd, to - hitEnd)));
}
