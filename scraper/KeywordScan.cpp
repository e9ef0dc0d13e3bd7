/*
 * Looks for the keywords in two passes: the plain matcher first, then, when word forms are on, a
 * search for the keys it missed. All the vectors are indexed by keyword line, which ties the
 * passes together and keeps the hits in line order.
 */
#include "scraper/KeywordScan.h"

#include "text/StrUtils.h"

KeywordScan::KeywordScan(bool wordForms)
    : forms_(wordForms ? std::make_unique<WordForms>() : nullptr) {}

std::vector<KeywordScan::Hit> KeywordScan::hits(const QStringList& keywordLines,
                                                QStringView pageText) {
    // Compares the lines as given, before trimming and lower-casing, so an unchanged list costs no
    // rebuild.
    if (!matcher_ || keywordLines != lines_) {
        keys_ = keywordLines;
        for (QString& key : keys_)
            key = trimBlanks(lowerAscii(key));
        matcher_ = std::make_unique<KeywordMatcher>(keys_);
        lines_ = keywordLines;
    }
    const std::vector<qsizetype> first = matcher_->firstOccurrences(pageText);
    std::vector<WordForms::Match> forms;
    if (forms_) {
        std::vector<bool> wanted(first.size());
        for (std::size_t k = 0; k < first.size(); ++k)
            wanted[k] = first[k] < 0;
        forms = forms_->find(keys_, wanted, pageText);
    }
    std::vector<Hit> result;
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        const std::size_t k = std::size_t(i);
        if (first[k] >= 0)
            result.push_back({keys_[i], first[k], keys_[i].size()});
        else if (!forms.empty() && forms[k].at >= 0)
            result.push_back({keys_[i], forms[k].at, forms[k].length});
    }
    return result;
}
