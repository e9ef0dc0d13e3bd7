#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <vector>

// How a reader of a page sees its source: the one place that tells text from markup, for the words
// around a hit, for word forms and for whatever else reads a page as its visitor does.

// White space, the no-break space included, without a call into the Unicode tables for letters.
[[nodiscard]] inline bool isBlankUnit(char16_t u) {
    if (u <= 0x20)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    if (u < 0x85)
        return false;
    if (u < 0x1680) // Latin, Cyrillic and the other alphabets before it
        return u == 0x85 || u == 0xA0;
    return u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202F || u == 0x205F || u == 0x3000;
}

// Whether a tag ("<b>", "</span>", ...) sits inside a line of text, so that the words on both
// sides of it run on; every other tag parts them.
[[nodiscard]] bool isInlineTag(QStringView tag);

// The character reference at text[i] as HTML reads it: a named one of HTML's whole list (the
// legacy names also without ";", outside attribute values; in an attribute value not before "="
// or a letter or digit), a decimal or a hexadecimal one (";" optional). Appends what it stands
// for to out and sets its length; false when there is none at i.
bool decodeReference(QStringView text, qsizetype i, QString& out, qsizetype& length,
                     bool inAttribute = false);

// An attribute of a tag: its name, and where its value lies in the tag (begin and end -1 for an
// attribute without a value).
struct TagAttribute {
    QStringView name;
    qsizetype valueBegin = -1;
    qsizetype valueEnd = -1;
};

// The attributes of a tag, given from its "<" to its end, in their order.
[[nodiscard]] std::vector<TagAttribute> tagAttributes(QStringView tag);

// Text as its reader sees it, folded: every run of white space one blank.
void appendFolded(QString& out, QStringView text);

// The markup of a page, read in one pass, linear in the page's length: tags (a quoted attribute
// value may hold ">"), comments, script, style and template blocks, and character references
// outside them, in the order they come, none inside another. Everything else is text. A "<"
// that opens no tag (before a blank or a digit, say) is text too. The page is read only as far
// as a question needs it: the words around a hit near a long page's start read little of it.
// For one thread at a time.
class PageMarkup {
public:
    enum class Kind : unsigned char {
        InlineTag, // inside a line of text: the words on both sides run on
        Tag,       // parts the words on its sides
        Comment,
        Script,
        Style,
        Template,
        Reference,
    };
    struct Region {
        qsizetype begin;
        qsizetype end;
        Kind kind;
    };

    explicit PageMarkup(QStringView page);
    // Text read already, without markup: all of it is text.
    [[nodiscard]] static PageMarkup plainText(QStringView text);

    [[nodiscard]] QStringView page() const { return page_; }
    // Every region of the page.
    [[nodiscard]] const std::vector<Region>& regions() const;
    // The index of the first region that ends after at: the one that holds at, or the next one.
    [[nodiscard]] std::size_t regionFrom(qsizetype at) const;
    // The region that holds index at, or none.
    [[nodiscard]] const Region* regionAt(qsizetype at) const;

    // What a reader sees of page[from, to), folded: inline tags join, other tags, comments and
    // blocks part with a blank, references are decoded. A region cut by to counts whole.
    [[nodiscard]] QString visibleText(qsizetype from, qsizetype to) const;

    // As much of that text next to index at as a question needs, read outwards from at: until it
    // holds enough characters (a surrogate pair kept whole), or reaches the page's edge, or reach
    // units from at (a region that this cuts read whole). more: the page goes on beyond what was
    // read. The text is what visibleText gives for the same units; as much as a hit's words around
    // need stays off the heap.
    struct Stretch {
        QVarLengthArray<QChar, 96> units;
        bool more = false;
        [[nodiscard]] QStringView text() const { return {units.constData(), units.size()}; }
    };
    // Before at, which no region holds.
    [[nodiscard]] Stretch visibleTextBefore(qsizetype at, qsizetype enough, qsizetype reach) const;
    // From at on; a region that holds at is read whole.
    [[nodiscard]] Stretch visibleTextAfter(qsizetype at, qsizetype enough, qsizetype reach) const;

    // Where the text inside a comment or block region begins and ends (without "<!--" and "-->",
    // without the opening and closing tags).
    [[nodiscard]] std::pair<qsizetype, qsizetype> inside(const Region& region) const;

private:
    // Reads the regions that begin at or before index at.
    void readUpTo(qsizetype at) const;
    [[nodiscard]] std::optional<Region> tagAt(qsizetype i) const;
    [[nodiscard]] qsizetype tagEnd(qsizetype i) const;
    [[nodiscard]] qsizetype blockEnd(qsizetype i, QStringView name) const;
    // What a reader sees of a region: nothing for an inline tag, the characters a reference
    // stands for (decoded into decoded), a blank for the rest.
    [[nodiscard]] QStringView seenOf(const Region& region, QString& decoded) const;

    QStringView page_;
    // What has been read so far: the regions, where reading goes on, and the next "<" or "&" from
    // there (-1 for none).
    mutable std::vector<Region> regions_;
    mutable qsizetype readTo_ = 0;
    mutable qsizetype nextSign_;
};

// A page's text with its markup read once, on first use: a page nobody asks about costs nothing.
class PageText {
public:
    explicit PageText(QStringView text) : text_(text) {}
    // With its markup read already (of text, on whatever thread read it).
    PageText(QStringView text, std::optional<PageMarkup> markup)
        : text_(text), markup_(std::move(markup)) {}
    // Text read already, without markup (a page's visible text).
    [[nodiscard]] static PageText plainText(QStringView text) {
        PageText plain(text);
        plain.markup_.emplace(PageMarkup::plainText(text));
        return plain;
    }

    [[nodiscard]] QStringView text() const { return text_; }
    [[nodiscard]] const PageMarkup& markup() {
        if (!markup_)
            markup_.emplace(text_);
        return *markup_;
    }

private:
    QStringView text_;
    std::optional<PageMarkup> markup_;
};
