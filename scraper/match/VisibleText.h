#pragma once

#include "scraper/match/HtmlReading.h"

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// The text a visitor of a page sees, read from its markup, with where each piece of it stands in
// the page: no tag or attribute value, script, style, comment or template, nor anything inside an
// element with the hidden attribute or an inline display:none. It is read as PageMarkup's
// visibleText reads a stretch: inline tags join the words on their sides, other tags part them with
// a blank, character references are decoded, every run of white space is one blank.
class VisibleText {
public:
    explicit VisibleText(const PageMarkup& markup);

    [[nodiscard]] QStringView text() const { return text_; }
    // The stretch of the page, [begin, end), that shows text()[at, at + length).
    [[nodiscard]] std::pair<qsizetype, qsizetype> pageSpan(qsizetype at, qsizetype length) const;

private:
    // A piece of the text and the stretch of the page it comes from: its characters one for one
    // where both are equally long (text as it stands), otherwise shown by the stretch as a whole
    // (a decoded reference, the blank for a tag or for a run of white space).
    struct Piece {
        qsizetype at;
        qsizetype pageBegin;
        qsizetype pageEnd;
    };

    void appendText(QStringView page, qsizetype begin, qsizetype end);
    void appendAsItIs(QStringView page, qsizetype begin, qsizetype end);
    void appendShown(QStringView shown, qsizetype pageBegin, qsizetype pageEnd);
    void appendBlank(qsizetype pageBegin, qsizetype pageEnd);
    [[nodiscard]] std::size_t pieceAt(qsizetype at) const;

    QString text_;
    std::vector<Piece> pieces_;
};

// Where the content of an element that a visitor does not see ends (past its end tag, or at the
// page's end when it is never closed), when regions[r] is the start tag of one: an element with the
// hidden attribute or an inline style of display:none. -1 for any other region.
[[nodiscard]] qsizetype hiddenElementEnd(const PageMarkup& markup, std::size_t r);
