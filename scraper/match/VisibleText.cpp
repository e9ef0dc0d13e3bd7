/*
 * Turns a page's markup into the text a reader sees, and maps stretches of that text back to the
 * page. The constructor walks the page and its regions in step, steps over hidden elements with
 * hiddenElementEnd, and hands the rest to the append methods. Each of those records a piece before
 * it grows text_, so pieces_ stays sorted by text position, which the binary search behind
 * pageSpan relies on.
 */
#include "scraper/match/VisibleText.h"

#include <algorithm>
#include <array>

namespace {

using Kind = PageMarkup::Kind;

bool isTagKind(Kind kind) {
    return kind == Kind::Tag || kind == Kind::InlineTag;
}

// The element name of a start or end tag, given from its "<".
QStringView tagName(QStringView tag) {
    qsizetype begin = 1;
    if (begin < tag.size() && tag[begin] == u'/')
        ++begin;
    // The name stops at a blank, ">" or "/", so "</div>" gives "div" and "<br/>" gives "br".
    qsizetype end = begin;
    while (end < tag.size() && !isBlankUnit(tag[end].unicode()) && tag[end] != u'>' &&
           tag[end] != u'/')
        ++end;
    return tag.sliced(begin, end - begin);
}

bool isOneOf(QStringView name, const auto& names) {
    return std::any_of(std::begin(names), std::end(names), [name](QStringView known) {
        return name.compare(known, Qt::CaseInsensitive) == 0;
    });
}

// Elements that never have content.
bool isVoidElement(QStringView name) {
    static constexpr std::array<QStringView, 13> names = {
        u"area",  u"base", u"br",   u"col",    u"embed", u"hr", u"img",
        u"input", u"link", u"meta", u"source", u"track", u"wbr"};
    return isOneOf(name, names);
}

// Elements that the next one of their name ends when their end tag is left out.
bool endsAtItsNextSibling(QStringView name) {
    static constexpr std::array<QStringView, 8> names = {u"p",      u"li", u"dt", u"dd",
                                                         u"option", u"tr", u"td", u"th"};
    return isOneOf(name, names);
}

// Whether a start tag keeps its element from view: the hidden attribute, or an inline style that
// says display:none (in any letter case and spacing, !important or not).
bool hidesItsElement(QStringView tag) {
    // A cheap search that spares most tags the reading of their attributes. It may let too much
    // through, such as class="hidden"; the loop below decides by attribute name.
    if (!tag.contains(u"hidden", Qt::CaseInsensitive) &&
        !tag.contains(u"style", Qt::CaseInsensitive))
        return false;
    for (const TagAttribute& attribute : tagAttributes(tag)) {
        if (attribute.name.compare(u"hidden", Qt::CaseInsensitive) == 0)
            return true;
        if (attribute.name.compare(u"style", Qt::CaseInsensitive) != 0 || attribute.valueBegin < 0)
            continue;
        // Without blanks and in lower case, "Display : None !important" becomes
        // "display:none!important", so one search finds every spelling.
        QString style;
        for (const QChar c :
             tag.sliced(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin))
            if (!isBlankUnit(c.unicode()))
                style += c.toLower();
        if (style.contains(u"display:none"))
            return true;
    }
    return false;
}

} // namespace

qsizetype hiddenElementEnd(const PageMarkup& markup, std::size_t r) {
    const std::vector<PageMarkup::Region>& regions = markup.regions();
    const PageMarkup::Region& open = regions[r];
    const QStringView page = markup.page();
    const QStringView tag = page.sliced(open.begin, open.end - open.begin);
    if (!isTagKind(open.kind) || tag.size() < 2 || tag[1] == u'/' || !hidesItsElement(tag))
        return -1;
    const QStringView name = tagName(tag);
    // No end tag is to be expected here, so only the tag itself is skipped; searching on could
    // swallow the page up to its end.
    if (isVoidElement(name) || tag.endsWith(u"/>"))
        return open.end;
    const bool siblingEnds = endsAtItsNextSibling(name);
    // Counts open elements of this name only; tags of other names do not matter. In <div
    // hidden><div></div>x</div> it goes 1, 2, 1, 0, and the last end tag closes the hidden one.
    int depth = 1;
    for (std::size_t i = r + 1; i < regions.size(); ++i) {
        const PageMarkup::Region& region = regions[i];
        if (!isTagKind(region.kind))
            continue;
        const QStringView other = page.sliced(region.begin, region.end - region.begin);
        if (tagName(other).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (other[1] == u'/') {
            if (--depth == 0)
                return region.end;
        } else if (siblingEnds && depth == 1) {
            // Ends before the sibling's tag, not past it, so that the caller still reads that tag:
            // in <li hidden>a<li>b the "b" is shown.
            return region.begin;
        } else {
            ++depth;
        }
    }
    return page.size();
}

VisibleText::VisibleText(const PageMarkup& markup) {
    const QStringView page = markup.page();
    const std::vector<PageMarkup::Region>& regions = markup.regions();
    QString decoded;
    std::size_t r = 0;
    for (qsizetype i = 0; i < page.size();) {
        if (r == regions.size() || regions[r].begin > i) {
            const qsizetype next = r < regions.size() ? regions[r].begin : page.size();
            appendText(page, i, next);
            i = next;
            continue;
        }
        const PageMarkup::Region& region = regions[r];
        const qsizetype hiddenEnd = hiddenElementEnd(markup, r);
        const qsizetype end = hiddenEnd >= 0 ? hiddenEnd : region.end;
        // Passes this region and all that begin inside a hidden element, so r again names the
        // first region at or after the place where reading goes on.
        while (r < regions.size() && regions[r].begin < end)
            ++r;
        if (region.kind == Kind::Reference) {
            decoded.clear();
            qsizetype length = 1;
            decodeReference(page, region.begin, decoded, length);
            appendShown(decoded, region.begin, end);
        } else if (region.kind != Kind::InlineTag) {
            // An inline tag adds nothing, even when its hidden content was skipped: a<span
            // hidden>x</span>b reads "ab".
            appendBlank(region.begin, end);
        }
        i = end;
    }
}

// Words with single spaces between them go over as they stand, one piece for the stretch; any
// other run of blanks becomes one blank.
void VisibleText::appendText(QStringView page, qsizetype begin, qsizetype end) {
    qsizetype from = begin;
    for (qsizetype i = begin; i < end;) {
        if (!isBlankUnit(page[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < end && isBlankUnit(page[j].unicode()))
            ++j;
        // Only a plain space with text of this stretch on both sides may stay in the piece. One at
        // either edge goes through appendBlank, as it may meet a blank from a neighbouring tag. "a
        // b", two spaces and "c" give the pieces "a b", a blank and "c".
        if (j == i + 1 && page[i] == u' ' && i > from && j < end) {
            i = j; // a space between two words: shown as it is
            continue;
        }
        appendAsItIs(page, from, i);
        appendBlank(i, j);
        from = i = j;
    }
    appendAsItIs(page, from, end);
}

void VisibleText::appendAsItIs(QStringView page, qsizetype begin, qsizetype end) {
    if (begin == end)
        return;
    pieces_.push_back({text_.size(), begin, end});
    text_ += page.sliced(begin, end - begin);
}

void VisibleText::appendShown(QStringView shown, qsizetype pageBegin, qsizetype pageEnd) {
    // A reference that stands for white space folds with the blanks around it like any other.
    if (std::all_of(shown.begin(), shown.end(), [](QChar c) { return isBlankUnit(c.unicode()); })) {
        appendBlank(pageBegin, pageEnd);
        return;
    }
    pieces_.push_back({text_.size(), pageBegin, pageEnd});
    text_ += shown;
}

void VisibleText::appendBlank(qsizetype pageBegin, qsizetype pageEnd) {
    // Keeps the text from starting with a blank or holding two in a row. A blank dropped here gets
    // no piece, so its stretch of the page belongs to none.
    if (text_.isEmpty() || text_.back() == u' ')
        return;
    pieces_.push_back({text_.size(), pageBegin, pageEnd});
    text_ += u' ';
}

std::size_t VisibleText::pieceAt(qsizetype at) const {
    // Finds the first piece that starts after at; the one before it holds at. The text must not be
    // empty, or there is no piece to step back to.
    const auto after =
        std::upper_bound(pieces_.begin(), pieces_.end(), at,
                         [](qsizetype i, const Piece& piece) { return i < piece.at; });
    return std::size_t(after - pieces_.begin()) - 1;
}

std::pair<qsizetype, qsizetype> VisibleText::pageSpan(qsizetype at, qsizetype length) const {
    const auto pageIndex = [this](qsizetype i, bool end) {
        const std::size_t k = pieceAt(i);
        const Piece& piece = pieces_[k];
        const qsizetype shownLength =
            (k + 1 < pieces_.size() ? pieces_[k + 1].at : text_.size()) - piece.at;
        // Equal lengths map character by character, others to the whole stretch: for a&amp;b the
        // "&" at text index 1 gives the page span 1 to 6.
        if (shownLength == piece.pageEnd - piece.pageBegin)
            return piece.pageBegin + (i - piece.at) + (end ? 1 : 0);
        return end ? piece.pageEnd : piece.pageBegin;
    };
    const qsizetype begin = pageIndex(at, false);
    // The end is taken from the last character shown, not from the one after it, so markup that
    // follows stays out: in ab<b>c</b> the span of "ab" ends at 2, not at 5.
    return {begin, length > 0 ? pageIndex(at + length - 1, true) : begin};
}
