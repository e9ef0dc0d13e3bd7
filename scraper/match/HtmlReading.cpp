// One reader of a page's markup for every question asked of it (words around, word forms, visible
// text): its regions, references and folding share the one scan of the page and its SIMD search
// for the next sign, so they stay together, some 600 lines.

#include "scraper/match/HtmlReading.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

struct NamedReference {
    const char16_t* name; // ends in ";", except the legacy names HTML also reads without it
    const char16_t* text;
};

// Sorted by name, code unit by code unit.
constexpr NamedReference NamedReferences[] = {
#include "HtmlReferences.inc"
};

// The longest name of the list without its ";", and the longest legacy name.
constexpr qsizetype LongestName = 31;
constexpr qsizetype LongestLegacyName = 6;

// A binary search, so it depends on the list's order. lower_bound gives the first entry not below
// the name, which may be a different one, hence the comparison after it. The name is looked up
// with its ";" if it has one.
std::optional<QStringView> namedReference(QStringView name) {
    const auto found = std::lower_bound(std::begin(NamedReferences), std::end(NamedReferences),
                                        name, [](const NamedReference& entry, QStringView wanted) {
                                            return QStringView(entry.name).compare(wanted) < 0;
                                        });
    if (found == std::end(NamedReferences) || QStringView(found->name) != name)
        return std::nullopt;
    return QStringView(found->text);
}

bool isAsciiAlphanumeric(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode() | 0x20;
    return u >= u'a' && u <= u'z';
}

// What a numeric reference stands for, as HTML reads it: no NUL, surrogate or number past
// Unicode, and the C1 controls read as the Windows-1252 characters at those bytes.
char32_t referencedCharacter(char32_t code) {
    // Indexed by code - 0x80: "&#150;" is 0x96, entry 22, the dash 0x2013. Bytes without a
    // Windows-1252 character stand for themselves.
    static constexpr char16_t windows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0xFFFD;
    if (code >= 0x80 && code <= 0x9F)
        return windows1252[code - 0x80];
    return code;
}

// Expects "&#" at text[i], which decodeReference has checked. On success length counts from the
// "&" to the last unit used: "&#65;" appends "A" with length 5. On failure out and length stay as
// they were.
bool decodeNumericReference(QStringView text, qsizetype i, QString& out, qsizetype& length) {
    qsizetype j = i + 2;
    const bool hex = j < text.size() && (text[j] == u'x' || text[j] == u'X');
    if (hex)
        ++j;
    const qsizetype digits = j;
    char32_t code = 0;
    for (; j < text.size(); ++j) {
        const char16_t u = text[j].unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && (u | 0x20) >= u'a' && (u | 0x20) <= u'f')
            digit = (u | 0x20) - u'a' + 10;
        if (digit < 0)
            break;
        // Capped just past Unicode's last code point: however many digits follow, the number
        // cannot overflow and wrap round to a valid character, and referencedCharacter turns it
        // into U+FFFD.
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    if (j == digits)
        return false; // "&#" or "&#x" alone
    // The ";" is taken when present but not required: "&#65 " gives "A" too, and the blank stays
    // text.
    if (j < text.size() && text[j] == u';')
        ++j;
    const char32_t character = referencedCharacter(code);
    out += QString::fromUcs4(&character, 1);
    length = j - i;
    return true;
}

} // namespace

namespace {

// A tag name of up to eight ASCII letters and digits as one number, a letter per byte.
constexpr quint64 packedName(std::string_view name) {
    // The last letter ends up in the lowest byte: "em" becomes 0x656D. A ninth letter would push
    // the first one out.
    quint64 packed = 0;
    for (const char c : name)
        packed = packed << 8 | quint64(static_cast<unsigned char>(c));
    return packed;
}

} // namespace

// Expects a tag that begins with "<"; an opening and a closing tag give the same answer. The name
// is packed as packedName does it, so the lookup compares numbers and builds no string.
bool isInlineTag(QStringView tag) {
    qsizetype i = 1;
    if (i < tag.size() && tag[i] == u'/')
        ++i;
    // The name in lower case: no inline tag's name is longer than six letters.
    quint64 name = 0;
    for (qsizetype length = 0; i < tag.size() && tag[i].isLetterOrNumber(); ++i, ++length) {
        const char16_t u = tag[i].unicode();
        // A seventh letter or one outside ASCII rules out every listed name, and leaving here also
        // keeps the packed number within its eight bytes.
        if (length == 6 || u > 0x7F)
            return false;
        name = name << 8 | quint64(u >= u'A' && u <= u'Z' ? u + 32 : u);
    }
    static constexpr quint64 inlineTags[] = {
        packedName("a"),      packedName("abbr"),  packedName("b"),    packedName("big"),
        packedName("cite"),   packedName("code"),  packedName("em"),   packedName("font"),
        packedName("i"),      packedName("mark"),  packedName("nobr"), packedName("q"),
        packedName("s"),      packedName("small"), packedName("span"), packedName("strike"),
        packedName("strong"), packedName("sub"),   packedName("sup"),  packedName("tt"),
        packedName("u"),      packedName("wbr")};
    return name != 0 &&
           std::find(std::begin(inlineTags), std::end(inlineTags), name) != std::end(inlineTags);
}

// Expects a "&" at text[i]. When it returns false, out and length are untouched; readUpTo relies
// on this by setting length to 1 beforehand, so that a plain "&" is stepped over as one unit of
// text.
bool decodeReference(QStringView text, qsizetype i, QString& out, qsizetype& length,
                     bool inAttribute) {
    if (i + 1 >= text.size())
        return false;
    if (text[i + 1] == u'#')
        return decodeNumericReference(text, i, out, length);
    qsizetype end = i + 1;
    // One unit beyond the longest name is enough to know that no name fits, so a long run of
    // letters after a "&" is not read to its end.
    while (end < text.size() && end - i - 1 < LongestName + 1 && isAsciiAlphanumeric(text[end]))
        ++end;
    const qsizetype run = end - i - 1;
    if (run == 0)
        return false;
    if (end < text.size() && text[end] == u';') {
        if (const auto found = namedReference(text.sliced(i + 1, run + 1))) {
            out += *found;
            // The run plus "&" and ";": "&amp;" has a run of 3 and a length of 5.
            length = run + 2;
            return true;
        }
    }
    // A legacy name without its ";": the longest one the letters begin with.
    for (qsizetype n = std::min(run, LongestLegacyName); n >= 2; --n) {
        // With "not" in the list, "&notit" tries "notit" and "noti", then matches at n = 3: length
        // is 4 and "it" remains text.
        const auto found = namedReference(text.sliced(i + 1, n));
        if (!found)
            continue;
        const qsizetype after = i + 1 + n;
        // In an attribute such a "&" usually separates query parameters: "?a=1&copy=2" must keep
        // its "&copy". The longest match decides, so no shorter name is tried after it.
        if (inAttribute && after < text.size() &&
            (text[after] == u'=' || isAsciiAlphanumeric(text[after])))
            return false;
        out += *found;
        length = n + 1;
        return true;
    }
    return false;
}

// Expects "<" at tag[0]. Names are views into the caller's text, which must outlive the result,
// and value positions count from the tag's beginning, so insideTag adds tag.begin. In <a href="x">
// the value runs from 9 to 10, without its quotes.
std::vector<TagAttribute> tagAttributes(QStringView tag) {
    std::vector<TagAttribute> attributes;
    const qsizetype size = tag.size();
    const auto blank = [&](qsizetype i) { return isBlankUnit(tag[i].unicode()); };
    qsizetype i = 1;
    // The "/" at index 1 belongs to a closing tag and must not end the name; a later one does.
    while (i < size && !blank(i) && tag[i] != u'>' && (tag[i] != u'/' || i == 1))
        ++i; // the tag's name
    while (i < size && tag[i] != u'>') {
        while (i < size && (blank(i) || tag[i] == u'/'))
            ++i;
        const qsizetype nameBegin = i;
        while (i < size && !blank(i) && tag[i] != u'=' && tag[i] != u'>' && tag[i] != u'/')
            ++i;
        // Here i stands on a "=", on the ">" or at the end. The last two end the outer loop, but a
        // "=" has to be stepped over or the loop would never move on.
        if (i == nameBegin) {
            if (i < size && tag[i] == u'=')
                ++i; // a stray "="
            continue;
        }
        TagAttribute attribute{tag.sliced(nameBegin, i - nameBegin)};
        // Looks ahead with j, as blanks may stand before the "=". Without a "=" the attribute is
        // stored with its value positions unset, and i still stands right behind the name.
        qsizetype j = i;
        while (j < size && blank(j))
            ++j;
        if (j < size && tag[j] == u'=') {
            i = j + 1;
            while (i < size && blank(i))
                ++i;
            if (i < size && (tag[i] == u'"' || tag[i] == u'\'')) {
                const qsizetype close = tag.indexOf(tag[i], i + 1);
                attribute.valueBegin = i + 1;
                // A value whose quote is never closed takes the rest of the tag.
                attribute.valueEnd = close < 0 ? size : close;
                i = close < 0 ? size : close + 1;
            } else {
                attribute.valueBegin = i;
                // A "/" does not end an unquoted value, so href=/a/b is read whole.
                while (i < size && !blank(i) && tag[i] != u'>')
                    ++i;
                attribute.valueEnd = i;
            }
        }
        attributes.push_back(attribute);
    }
    return attributes;
}

namespace {

// c written folded at o, where white space is one blank however long its run; begin is where the
// output starts, for the blank before. Gives the end of what it wrote.
// Of the units that are no white space, the C0 and C1 control characters: nothing a reader sees
// (pages with text encoded twice hold them, «â\u0080\u0094»).
[[nodiscard]] bool isInvisibleControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QChar* foldUnit(QChar* o, const QChar* begin, QChar c) {
    if (!isBlankUnit(c.unicode())) {
        if (!isInvisibleControl(c.unicode()))
            *o++ = c;
    } else if (o == begin || o[-1] != u' ')
        *o++ = u' ';
    return o;
}

// The folded text written at o, which has room for text.size() units (folding never lengthens
// it). Gives the end of what it wrote.
QChar* foldInto(QChar* o, const QChar* begin, QStringView text) {
    for (const QChar c : text)
        o = foldUnit(o, begin, c);
    return o;
}

} // namespace

void appendFolded(QString& out, QStringView text) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    QChar* const begin = out.data();
    out.truncate(foldInto(begin + start, begin, text) - begin);
}

namespace {

#if defined(__x86_64__)
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}();

// The first "<" or "&" at or after units[i] in blocks of sixteen units: true with i at it, or false
// with i where fewer than sixteen units are left.
__attribute__((target("avx2"))) bool findMarkupSignInWideBlocks(const char16_t* units, qsizetype& i,
                                                                qsizetype size) {
    const __m256i open = _mm256_set1_epi16(u'<');
    const __m256i ampersand = _mm256_set1_epi16(u'&');
    for (; i + 16 <= size; i += 16) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i));
        const unsigned found = unsigned(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpeq_epi16(block, open), _mm256_cmpeq_epi16(block, ampersand))));
        if (found != 0) {
            i += std::countr_zero(found) / 2;
            return true;
        }
    }
    return false;
}
#endif

// Where the next region may begin: the first "<" or "&" in page from index from on, or -1. One
// pass for both, a block of units at a time.
qsizetype nextMarkupSign(QStringView page, qsizetype from) {
    const char16_t* const units = page.utf16();
    const qsizetype size = page.size();
    qsizetype i = from;
#if defined(__x86_64__)
    if (hasAvx2 && findMarkupSignInWideBlocks(units, i, size))
        return i;
#endif
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16(u'<');
    const __m128i ampersand = _mm_set1_epi16(u'&');
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const unsigned found = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(block, open), _mm_cmpeq_epi16(block, ampersand))));
        if (found != 0)
            return i + std::countr_zero(found) / 2;
    }
#endif
    for (; i < size; ++i)
        if (units[i] == u'<' || units[i] == u'&')
            return i;
    return -1;
}

} // namespace

PageMarkup::PageMarkup(QStringView page) : page_(page), nextSign_(nextMarkupSign(page, 0)) {}

PageMarkup PageMarkup::plainText(QStringView text) {
    PageMarkup plain(text);
    plain.nextSign_ = -1;
    return plain;
}

const std::vector<PageMarkup::Region>& PageMarkup::regions() const {
    readUpTo(page_.size());
    return regions_;
}

void PageMarkup::readUpTo(qsizetype at) const {
    const QStringView page = page_;
    QString decoded;
    for (qsizetype& i = readTo_;;) {
        if (nextSign_ >= 0 && nextSign_ < i)
            nextSign_ = nextMarkupSign(page, i);
        const qsizetype sign = nextSign_;
        if (sign < 0) {
            i = page.size();
            return;
        }
        if (sign > at)
            return; // the next region begins past at
        if (page[sign] == u'&') {
            qsizetype length = 1;
            decoded.clear();
            if (decodeReference(page, sign, decoded, length))
                regions_.push_back({sign, sign + length, Kind::Reference});
            i = sign + length;
            continue;
        }
        const std::optional<Region> region = tagAt(sign);
        if (!region) {
            i = sign + 1; // a "<" that opens nothing is text
            continue;
        }
        regions_.push_back(*region);
        i = region->end;
    }
}

// The tag, comment or block that the "<" at page[i] opens, or none.
std::optional<PageMarkup::Region> PageMarkup::tagAt(qsizetype i) const {
    const QStringView page = page_;
    const qsizetype size = page.size();
    const QChar next = i + 1 < size ? page[i + 1] : QChar();
    // Has to come before the general "<!" case below, which would end a comment at the first ">"
    // inside it. An unclosed comment takes the rest of the page.
    if (next == u'!' && i + 3 < size && page[i + 2] == u'-' && page[i + 3] == u'-') {
        const qsizetype close = page.indexOf(u"-->", i + 4);
        return Region{i, close < 0 ? size : close + 3, Kind::Comment};
    }
    if (isAsciiLetter(next)) {
        // Tried before ordinary tags, so that the block's content falls inside the region:
        // otherwise a script's code would be read as the page's text.
        static const struct {
            QStringView name;
            Kind kind;
        } blocks[] = {
            {u"script", Kind::Script}, {u"style", Kind::Style}, {u"template", Kind::Template}};
        const char16_t first = next.unicode() | 0x20;
        for (const auto& block : blocks)
            if (const qsizetype end = block.name.front() == first ? blockEnd(i, block.name) : -1;
                end >= 0)
                return Region{i, end, block.kind};
    }
    // A letter must follow directly: "a < b" and "<3" open nothing.
    if (isAsciiLetter(next) || (next == u'/' && i + 2 < size && isAsciiLetter(page[i + 2]))) {
        const qsizetype end = tagEnd(i);
        return Region{i, end, isInlineTag(page.sliced(i, end - i)) ? Kind::InlineTag : Kind::Tag};
    }
    if (next == u'!' || next == u'?') {
        const qsizetype close = page.indexOf(u'>', i);
        return Region{i, close < 0 ? size : close + 1, Kind::Tag};
    }
    return std::nullopt;
}

// Past the ">" that ends the tag at page[i]: the first one outside a quoted attribute value.
qsizetype PageMarkup::tagEnd(qsizetype i) const {
    const qsizetype size = page_.size();
    for (qsizetype j = i + 1; j < size; ++j) {
        const QChar c = page_[j];
        if (c == u'>')
            return j + 1;
        // Only a quote after a "=" hides a ">": <a title="x>y"> ends at its second ">", while a
        // stray apostrophe elsewhere in the tag has no effect.
        if (c != u'=')
            continue;
        qsizetype k = j + 1;
        while (k < size && isBlankUnit(page_[k].unicode()))
            ++k;
        if (k < size && (page_[k] == u'"' || page_[k] == u'\'')) {
            const qsizetype close = page_.indexOf(page_[k], k + 1);
            if (close < 0)
                return size;
            j = close;
        }
    }
    return size;
}

// Where the block that a "<name" tag at page[i] opens ends (past its closing tag), or -1 when the
// tag at i is no such tag.
qsizetype PageMarkup::blockEnd(qsizetype i, QStringView name) const {
    const qsizetype after = i + 1 + name.size();
    if (after > page_.size() ||
        page_.sliced(i + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return -1;
    if (after < page_.size() && isAsciiAlphanumeric(page_[after]))
        return -1; // "<styles>", "<scripts>": other tags
    const qsizetype open = tagEnd(i);
    const QString closing = QStringLiteral("</") + name.toString();
    // Searched from the end of the opening tag, so a closing tag quoted in one of its attributes
    // does not count. Without a closing tag the block takes the rest of the page.
    const qsizetype close = page_.indexOf(closing, open, Qt::CaseInsensitive);
    if (close < 0)
        return page_.size();
    const qsizetype end = page_.indexOf(u'>', close);
    return end < 0 ? page_.size() : end + 1;
}

// The index of the first region that ends past at, or regions_.size() if there is none. That
// region may still begin after at; regionAt and visibleText check this.
std::size_t PageMarkup::regionFrom(qsizetype at) const {
    readUpTo(at);
    return std::size_t(std::partition_point(regions_.begin(), regions_.end(),
                                            [at](const Region& r) { return r.end <= at; }) -
                       regions_.begin());
}

// The end is exclusive: a region from 10 to 14 covers 13 but not 14. The pointer goes into
// regions_, so a later call that reads further may invalidate it.
const PageMarkup::Region* PageMarkup::regionAt(qsizetype at) const {
    const std::size_t r = regionFrom(at);
    return r < regions_.size() && regions_[r].begin <= at ? &regions_[r] : nullptr;
}

QStringView PageMarkup::seenOf(const Region& region, QString& decoded) const {
    switch (region.kind) {
    case Kind::InlineTag:
        return {};
    case Kind::Reference: {
        decoded.clear();
        qsizetype length = 1;
        decodeReference(page_, region.begin, decoded, length);
        return decoded;
    }
    default:
        return u" ";
    }
}

QString PageMarkup::visibleText(qsizetype from, qsizetype to) const {
    readUpTo(to);
    // Written in place: the folded text is never longer than the stretch read, and a region gives
    // a blank, nothing, or the characters a reference stands for, which fit where it stood but for
    // a reference cut by from.
    QString out(qMax<qsizetype>(to - from, 0), Qt::Uninitialized);
    QChar* begin = out.data();
    QChar* o = begin;
    const auto write = [&](QStringView text) {
        if (const qsizetype written = o - begin; written + text.size() > out.size()) {
            out.resize(written + text.size());
            begin = out.data();
            o = begin + written;
        }
        o = foldInto(o, begin, text);
    };
    QString decoded;
    std::size_t r = regionFrom(from);
    for (qsizetype i = from; i < to;) {
        if (r < regions_.size() && regions_[r].begin <= i) {
            const Region& region = regions_[r++];
            write(seenOf(region, decoded));
            i = region.end;
            continue;
        }
        const qsizetype next = r < regions_.size() ? std::min(regions_[r].begin, to) : to;
        write(page_.sliced(i, next - i));
        i = next;
    }
    out.truncate(o - begin);
    return out;
}

namespace {

// Folded text written into a stretch's units, read forwards or backwards (folding reads the same
// either way); the units grow only as far as what is written needs.
template <bool Backwards> class FoldedText {
public:
    FoldedText(PageMarkup::Stretch& stretch, qsizetype room) : units_(stretch.units) {
        units_.resize(room);
        o_ = units_.data();
    }
    FoldedText(const FoldedText&) = delete;
    FoldedText& operator=(const FoldedText&) = delete;
    ~FoldedText() { units_.resize(o_ - units_.constData()); }

    // Whether it holds enough units, a surrogate pair whole.
    [[nodiscard]] bool holds(qsizetype enough) const {
        return holds(units_.constData(), o_, enough);
    }

    // Folds text's units in reading order until it holds enough; gives how many it read.
    qsizetype fold(QStringView text, qsizetype enough) {
        const qsizetype size = text.size();
        makeRoom(std::max<qsizetype>(std::min(size, enough - (o_ - units_.constData())), 0) + 1);
        const QChar* const first = units_.constData();
        QChar* o = o_;
        qsizetype read = 0;
        for (; read < size && !holds(first, o, enough); ++read)
            o = foldUnit(o, first, text[Backwards ? size - 1 - read : read]);
        o_ = o;
        return read;
    }
    void foldAll(QStringView text) { fold(text, std::numeric_limits<qsizetype>::max()); }

private:
    // A pair's first half at the end waits for one unit more: its second half, or whatever
    // follows a lone half, which then counts as a character of its own. So the units never run
    // more than one past enough, the room made for them.
    [[nodiscard]] static bool holds(const QChar* first, const QChar* o, qsizetype enough) {
        const qsizetype written = o - first;
        return written > enough ||
               (written == enough &&
                (o == first || !(Backwards ? o[-1].isLowSurrogate() : o[-1].isHighSurrogate())));
    }
    void makeRoom(qsizetype count) {
        if (const qsizetype written = o_ - units_.constData(); written + count > units_.size()) {
            units_.resize(written + count);
            o_ = units_.data() + written;
        }
    }

    QVarLengthArray<QChar, 96>& units_;
    QChar* o_;
};

} // namespace

PageMarkup::Stretch PageMarkup::visibleTextBefore(qsizetype at, qsizetype enough,
                                                  qsizetype reach) const {
    const qsizetype limit = std::max<qsizetype>(0, at - reach);
    Stretch stretch;
    qsizetype i = at;
    {
        FoldedText<true> backwards(stretch, std::min(enough, at - limit) + 1);
        QString decoded;
        std::size_t r = regionFrom(at);
        while (i > limit && !backwards.holds(enough)) {
            if (r > 0 && regions_[r - 1].end >= i) {
                const Region& region = regions_[--r];
                backwards.foldAll(seenOf(region, decoded));
                i = region.begin;
                continue;
            }
            const qsizetype next = std::max(limit, r > 0 ? regions_[r - 1].end : 0);
            i -= backwards.fold(page_.sliced(next, i - next), enough);
        }
    }
    std::reverse(stretch.units.begin(), stretch.units.end());
    stretch.more = i > 0;
    return stretch;
}

PageMarkup::Stretch PageMarkup::visibleTextAfter(qsizetype at, qsizetype enough,
                                                 qsizetype reach) const {
    const qsizetype size = page_.size();
    const qsizetype limit = at + std::min(reach, size - at);
    Stretch stretch;
    qsizetype i = at;
    {
        FoldedText<false> out(stretch, std::min(enough, limit - at) + 1);
        QString decoded;
        std::size_t r = regionFrom(at);
        qsizetype readAhead = at; // the regions that begin up to there are read
        while (i < limit && !out.holds(enough)) {
            if (i >= readAhead) {
                readAhead = std::min(limit, i + 4 * std::min(enough, limit - i));
                readUpTo(readAhead);
            }
            if (r < regions_.size() && regions_[r].begin <= i) {
                const Region& region = regions_[r++];
                out.foldAll(seenOf(region, decoded));
                i = region.end;
                continue;
            }
            const qsizetype next =
                r < regions_.size() ? std::min(regions_[r].begin, readAhead) : readAhead;
            i += out.fold(page_.sliced(i, next - i), enough);
        }
    }
    stretch.more = i < size;
    return stretch;
}

// The content without its delimiters, for comments and blocks; insideMarkup handles tags and
// references before it calls this. "<!--x-->" at 0 gives 4 to 5.
std::pair<qsizetype, qsizetype> PageMarkup::inside(const Region& region) const {
    const QStringView source = page_.sliced(region.begin, region.end - region.begin);
    if (region.kind == Kind::Comment) {
        const qsizetype begin = std::min(region.begin + 4, region.end);
        // In an unclosed "<!-->" at the page's end the opening and the "-->" share their dashes;
        // without the second test the end would lie before the beginning.
        const qsizetype end =
            source.endsWith(u"-->") && region.end - 3 >= begin ? region.end - 3 : region.end;
        return {begin, end};
    }
    const qsizetype begin = std::min(tagEnd(region.begin), region.end);
    // The last "</" is taken because a script may contain others in its strings. One that lies
    // inside the opening tag itself is ignored.
    const qsizetype closing = source.lastIndexOf(u"</");
    const qsizetype end =
        closing >= 0 && region.begin + closing >= begin ? region.begin + closing : region.end;
    return {begin, end};
}
