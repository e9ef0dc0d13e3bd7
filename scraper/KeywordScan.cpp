#include "scraper/KeywordScan.h"

#include "text/StrUtils.h"

QStringList KeywordScan::hits(const QStringList& keywordLines, QStringView pageText) {
    if (!matcher_ || keywordLines != lines_) {
        keys_ = keywordLines;
        for (QString& key : keys_)
            key = trimBlanks(lowerAscii(key));
        matcher_ = std::make_unique<KeywordMatcher>(keys_);
        lines_ = keywordLines;
    }
    const std::vector<bool> occurs = matcher_->occurrences(pageText);
    QStringList result;
    for (qsizetype i = 0; i < keys_.size(); ++i)
        if (occurs[std::size_t(i)])
            result << keys_[i];
    return result;
}
