#pragma once

#include "scraper/match/HtmlReading.h"
#include "scraper/match/KeywordMatcher.h"
#include "scraper/match/WordForms.h"

#include <QStringList>

#include <memory>
#include <vector>

// The keyword lines as they are matched (lower-cased in A-Z, trimmed) with their matcher, built
// again only when the lines differ from those of the last page. With word forms on, a line that
// does not occur in the page as it is typed is also found where its words occur as consecutive
// words of the page in any grammatical form (WordForms). One per thread that scans.
class KeywordScan {
public:
    explicit KeywordScan(bool wordForms = false);

    struct Hit {
        QString key;          // the matched form
        qsizetype at = 0;     // 0-based index of its first occurrence in the page
        qsizetype length = 0; // of that occurrence: the key's, or that of the words in their form
    };
    // Every keyword line that occurs in the page, in keyword-line order. The page's markup is
    // read only where word forms need it.
    [[nodiscard]] std::vector<Hit> hits(const QStringList& keywordLines, PageText& page);
    [[nodiscard]] std::vector<Hit> hits(const QStringList& keywordLines, QStringView pageText) {
        PageText page(pageText);
        return hits(keywordLines, page);
    }

private:
    [[nodiscard]] std::vector<Hit> hitsAt(const std::vector<qsizetype>& first,
                                          const std::vector<WordForms::Match>& forms) const;

    QStringList lines_;
    QStringList keys_;
    std::unique_ptr<KeywordMatcher> matcher_;
    std::unique_ptr<WordForms> forms_;
};
