#include "scraper/match/HitContext.h"

#include <limits>

namespace {

constexpr QStringView Ellipsis = u"…";

// How far from the hit a place inside markup (a tag, a comment, a script) is read at the most.
constexpr qsizetype PlaceReach = 4096;
// How far from the hit the page is read for its text at the most: far enough for pages indented by
// thousands of blanks, bounded for pages of nothing but markup.
constexpr qsizetype TextReach = 80 * 1024;
// How much of a side's text tells where it is cut: the reach, the character past it and the one
// before it.
constexpr qsizetype SideNeeds = ContextReach + 2;

struct Side {
    QStringView text; // folded
    bool more;        // the text goes on beyond what was read
};

// What a context shows of a side: a stretch of its text, and whether it was cut there.
struct Shown {
    QStringView text;
    bool cut;
};

// The last ContextReach characters of a side before the hit, from a word's beginning.
Shown leftSide(const Side& side) {
    const QStringView text = side.text;
    if (text.size() <= ContextReach && !side.more)
        return {text.startsWith(u' ') ? text.sliced(1) : text, false};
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
    return {text.sliced(from), true};
}

// The first ContextReach characters of a side after the hit, up to a word's end.
Shown rightSide(const Side& side) {
    const QStringView text = side.text;
    if (text.size() <= ContextReach && !side.more)
        return {text.endsWith(u' ') ? text.chopped(1) : text, false};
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
    return {text.first(to), true};
}

QString compose(QStringView kind, const Side& before, QStringView hit, const Side& after) {
    const Shown left = leftSide(before);
    const Shown right = rightSide(after);
    QString context;
    context.reserve(kind.size() + left.text.size() + hit.size() + right.text.size() + 6);
    context += kind;
    if (left.cut)
        context += Ellipsis;
    context += left.text;
    context += HitMarkOpen;
    context += hit;
    context += HitMarkClose;
    context += right.text;
    if (right.cut)
        context += Ellipsis;
    return context;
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
    const QString before = read(page.sliced(from, at - from));
    const QString after = read(page.sliced(hitEnd, to - hitEnd));
    return compose(kind, {before, from > begin}, read(page.sliced(at, hitEnd - at)).trimmed(),
                   {after, to < end});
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

} // namespace

QString hitContext(const PageMarkup& markup, qsizetype at, qsizetype length) {
    const qsizetype size = markup.page().size();
    at = qBound<qsizetype>(0, at, size);
    const qsizetype hitEnd = at + qBound<qsizetype>(0, length, size - at);
    if (const PageMarkup::Region* region = markup.regionAt(at))
        return insideMarkup(markup, *region, at, hitEnd);
    const PageMarkup::Stretch before = markup.visibleTextBefore(at, SideNeeds, TextReach);
    const PageMarkup::Stretch hit =
        markup.visibleTextAfter(at, std::numeric_limits<qsizetype>::max(), hitEnd - at);
    const PageMarkup::Stretch after = markup.visibleTextAfter(hitEnd, SideNeeds, TextReach);
    return compose({}, {before.text(), before.more}, hit.text().trimmed(),
                   {after.text(), after.more});
}
