#include "scraper/match/HitContext.h"

namespace {

constexpr QStringView Ellipsis = u"…";

// How far from the hit a place inside markup (a tag, a comment, a script) is read at the most.
constexpr qsizetype PlaceReach = 4096;
// How far the page is read for its text at the most: far enough for pages indented by thousands
// of blanks, bounded for pages of nothing but markup.
constexpr qsizetype TextReachLimit = 1 << 16;

struct Side {
    QString text; // folded
    bool more;    // the text goes on beyond what was read
};

// The last ContextReach characters of a side before the hit, from a word's beginning.
QString leftSide(const Side& side) {
    QString text = side.text;
    if (text.size() <= ContextReach && !side.more)
        return text.startsWith(u' ') ? text.sliced(1) : text;
    qsizetype from = qMax<qsizetype>(0, text.size() - ContextReach);
    const bool insideWord =
        from == 0 ? text.front() != u' ' : text[from - 1] != u' ' && text[from] != u' ';
    if (insideWord) {
        const qsizetype blank = text.indexOf(u' ', from);
        if (blank >= 0)
            from = blank; // else a word longer than the reach: cut inside it
    }
    while (from < text.size() && text[from] == u' ')
        ++from;
    return Ellipsis.toString() + text.sliced(from);
}

// The first ContextReach characters of a side after the hit, up to a word's end.
QString rightSide(const Side& side) {
    QString text = side.text;
    if (text.size() <= ContextReach && !side.more)
        return text.endsWith(u' ') ? text.chopped(1) : text;
    qsizetype to = qMin(text.size(), ContextReach);
    const bool insideWord =
        to == text.size() ? text.back() != u' ' : text[to - 1] != u' ' && text[to] != u' ';
    if (insideWord) {
        const qsizetype blank = text.lastIndexOf(u' ', to - 1);
        if (blank >= 0)
            to = blank; // else a word longer than the reach: cut inside it
    }
    while (to > 0 && text[to - 1] == u' ')
        --to;
    return text.first(to) + Ellipsis.toString();
}

QString compose(const QString& kind, const Side& before, const QString& hit, const Side& after) {
    return kind + leftSide(before) + HitMarkOpen.toString() + hit + HitMarkClose.toString() +
           rightSide(after);
}

QString folded(QStringView text) {
    QString out;
    appendFolded(out, text);
    return out;
}

// An attribute value's text as its reader would read it: references decoded, folded.
QString attributeText(QStringView value) {
    QString out;
    for (qsizetype i = 0; i < value.size();) {
        qsizetype length = 1;
        QString decoded;
        if (value[i] == u'&' && decodeReference(value, i, decoded, length, true)) {
            appendFolded(out, decoded);
            i += length;
        } else {
            appendFolded(out, value.sliced(i, 1));
            ++i;
        }
    }
    return out;
}

// A hit inside a place of markup that runs from begin to end: the place's text around it.
QString placeContext(QStringView page, const QString& kind, qsizetype begin, qsizetype end,
                     qsizetype at, qsizetype hitEnd, QString (*read)(QStringView)) {
    at = qBound(begin, at, end);
    hitEnd = qBound(at, hitEnd, end);
    const qsizetype from = qMax(begin, at - PlaceReach);
    const qsizetype to = qMin(end, hitEnd + PlaceReach);
    return compose(kind, {read(page.sliced(from, at - from)), from > begin},
                   read(page.sliced(at, hitEnd - at)).trimmed(),
                   {read(page.sliced(hitEnd, to - hitEnd)), to < end});
}

QString insideTag(const PageMarkup& markup, const PageMarkup::Region& tag, qsizetype at,
                  qsizetype hitEnd) {
    const QStringView page = markup.page();
    for (const TagAttribute& attribute : tagAttributes(page.sliced(tag.begin, tag.end - tag.begin)))
        if (const qsizetype begin = tag.begin + attribute.valueBegin,
            end = tag.begin + attribute.valueEnd;
            attribute.valueBegin >= 0 && at >= begin && at < end)
            return placeContext(page,
                                QStringLiteral("в атрибуте %1: ").arg(attribute.name.toString()),
                                begin, end, at, hitEnd, attributeText);
    return placeContext(page, QStringLiteral("в теге: "), tag.begin, tag.end, at, hitEnd, folded);
}

QString insideMarkup(const PageMarkup& markup, const PageMarkup::Region& region, qsizetype at,
                     qsizetype hitEnd) {
    using Kind = PageMarkup::Kind;
    const QStringView page = markup.page();
    if (region.kind == Kind::Tag || region.kind == Kind::InlineTag)
        return insideTag(markup, region, at, hitEnd);
    if (region.kind == Kind::Reference)
        return placeContext(page, QStringLiteral("в записи символа: "), region.begin, region.end,
                            at, hitEnd, folded);
    const auto [begin, end] = markup.inside(region);
    if (at < begin || at >= end) // in the block's own tags
        return placeContext(page, QStringLiteral("в теге: "), region.begin, region.end, at, hitEnd,
                            folded);
    const QString kind = region.kind == Kind::Comment ? QStringLiteral("в комментарии: ")
                         : region.kind == Kind::Script ? QStringLiteral("в скрипте: ")
                         : region.kind == Kind::Style  ? QStringLiteral("в стиле: ")
                                                       : QStringLiteral("в шаблоне: ");
    return placeContext(page, kind, begin, end, at, hitEnd, folded);
}

// The page's text before index at, as much as the reach needs: read again from further back while
// white space and markup leave too little of it.
Side textBefore(const PageMarkup& markup, qsizetype at) {
    for (qsizetype stretch = 4 * ContextReach;; stretch *= 4) {
        const qsizetype from = markup.alignedStart(qMax<qsizetype>(0, at - stretch));
        QString text = markup.visibleText(from, at);
        if (from == 0 || text.size() > ContextReach + 1 || stretch >= TextReachLimit)
            return {std::move(text), from > 0};
    }
}

Side textAfter(const PageMarkup& markup, qsizetype at) {
    const qsizetype size = markup.page().size();
    for (qsizetype stretch = 4 * ContextReach;; stretch *= 4) {
        const qsizetype to = qMin(size, at + stretch);
        QString text = markup.visibleText(at, to);
        // A region cut by to counts whole: the text goes on only past it.
        const PageMarkup::Region* cut = to < size ? markup.regionAt(to) : nullptr;
        const qsizetype readTo = cut && cut->begin < to ? cut->end : to;
        if (readTo >= size || text.size() > ContextReach + 1 || stretch >= TextReachLimit)
            return {std::move(text), readTo < size};
    }
}

} // namespace

QString hitContext(const PageMarkup& markup, qsizetype at, qsizetype length) {
    const qsizetype size = markup.page().size();
    at = qBound<qsizetype>(0, at, size);
    const qsizetype hitEnd = at + qBound<qsizetype>(0, length, size - at);
    if (const PageMarkup::Region* region = markup.regionAt(at))
        return insideMarkup(markup, *region, at, hitEnd);
    return compose(QString(), textBefore(markup, at), markup.visibleText(at, hitEnd).trimmed(),
                   textAfter(markup, hitEnd));
}
