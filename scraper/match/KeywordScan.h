#pragma once

#include "scraper/match/ExpressionScan.h"
#include "scraper/match/HtmlReading.h"
#include "scraper/match/KeywordMatcher.h"
#include "scraper/match/SharedMatcher.h"
#include "scraper/match/WordForms.h"

#include <QStringList>

#include <memory>
#include <vector>

// How keyword lines are looked for in a page.
struct MatchOptions {
    bool wordForms = false;   // also where their words occur in other grammatical forms
    bool visibleText = false; // only in the text a visitor of the page sees (VisibleText)
    bool operators = false;   // each line an expression over the page's words (KeyExpression)
};

// The keyword lines as they are matched (lower-cased in A-Z, trimmed) with their matcher, built
// again only when the lines differ from those of the last page. With word forms on, a line that
// does not occur in the page as it is typed is also found where its words occur as consecutive
// words of the page in any grammatical form (WordForms). With visible text only, the lines are
// looked for in the page's visible text, and a hit is told by the stretch of the page that shows
// it. With operators, every line is an expression over the words of that text (ExpressionScan).
// One per thread that scans; the matcher comes from matchers, which the scans of a run share.
class KeywordScan {
public:
    explicit KeywordScan(MatchOptions options = {}, std::shared_ptr<SharedMatcher> matchers =
                                                        std::make_shared<SharedMatcher>());

    struct Hit {
        QString key;          // the matched form
        qsizetype at = 0;     // 0-based index of its first occurrence in the page
        qsizetype length = 0; // of that occurrence: the key's, or that of the words in their form
        // With operators, a line of minus terms only whose term the page contains: the line is
        // not found on the page's site.
        bool mention = false;
    };
    // Every keyword line that occurs in the page, in keyword-line order. The page's markup is
    // read only where word forms or visible text need it.
    [[nodiscard]] std::vector<Hit> hits(const QStringList& keywordLines, PageText& page);
    [[nodiscard]] std::vector<Hit> hits(const QStringList& keywordLines, QStringView pageText) {
        PageText page(pageText);
        return hits(keywordLines, page);
    }

    // Whether hits() reads the markup of every page (word forms, visible text).
    [[nodiscard]] bool readsMarkup() const { return forms_ || visibleText_; }
    // With operators, the keys of the lines last scanned for that have minus terms only: found
    // on a site none of whose pages mentions them.
    [[nodiscard]] QStringList minusOnlyKeys() const;
    // With operators, the keys whose regular expression was given up on the page last scanned.
    [[nodiscard]] const QStringList& keysGivenUp() const { return givenUp_; }

private:
    [[nodiscard]] std::vector<Hit> hitsIn(const QStringList& keywordLines, PageText& page);
    [[nodiscard]] std::vector<Hit> expressionHits(const QStringList& keywordLines,
                                                  QStringView pageText);
    [[nodiscard]] std::vector<Hit> hitsAt(const std::vector<qsizetype>& first,
                                          const std::vector<WordForms::Match>& forms) const;

    QStringList lines_;
    QStringList keys_;
    std::shared_ptr<SharedMatcher> matchers_;
    std::shared_ptr<const KeywordMatcher> matcher_;
    std::unique_ptr<WordForms> forms_;
    bool visibleText_;
    bool operators_;
    bool wordForms_;
    std::unique_ptr<ExpressionScan> expressions_; // with operators, for keys_
    QStringList givenUp_;
};
