#pragma once

#include "scraper/KeywordMatcher.h"

#include <QStringList>

#include <memory>

// The keyword lines as they are matched (lower-cased in A-Z, trimmed) with their matcher, built
// again only when the lines differ from those of the last page. One per thread that scans.
class KeywordScan {
public:
    // The matched form of every keyword line that occurs in the page, in keyword-line order.
    [[nodiscard]] QStringList hits(const QStringList& keywordLines, QStringView pageText);

private:
    QStringList lines_;
    QStringList keys_;
    std::unique_ptr<KeywordMatcher> matcher_;
};
