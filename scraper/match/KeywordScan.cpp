/*
 * Turns keyword lines and a page into hits, by one of two routes: a substring automaton, with word
 * forms filling in for lines not found literally, or expressions over the page's words. Both
 * routes keep what they built for the last lines and rebuild it when the lines change. The keys
 * given up and the minus-only keys describe the latest scan, so they are read after hits().
 */
#include "scraper/match/KeywordScan.h"

#include "scraper/match/VisibleText.h"

#include "text/CaseMapping.h"
#include "text/TextEdits.h"

// With operators forms_ stays null even if word forms are asked for: the expressions get that
// option themselves through wordForms_.
KeywordScan::KeywordScan(MatchOptions options, std::shared_ptr<SharedMatcher> matchers)
    : matchers_(std::move(matchers)),
      forms_(options.wordForms && !options.operators ? std::make_unique<WordForms>() : nullptr),
      visibleText_(options.visibleText), operators_(options.operators),
      wordForms_(options.wordForms) {}

std::vector<KeywordScan::Hit> KeywordScan::hits(const QStringList& keywordLines, PageText& page) {
    if (!visibleText_)
        return hitsIn(keywordLines, page);
    const VisibleText visible(page.markup());
    PageText shown = PageText::plainText(visible.text());
    std::vector<Hit> found = hitsIn(keywordLines, shown);
    for (Hit& hit : found) {
        // The length is taken anew from the page span, since markup inside the shown words can
        // make the stretch longer than the hit in the visible text.
        const auto [begin, end] = visible.pageSpan(hit.at, hit.length);
        hit.at = begin;
        hit.length = end - begin;
    }
    return found;
}

std::vector<KeywordScan::Hit> KeywordScan::hitsIn(const QStringList& keywordLines, PageText& page) {
    const QStringView pageText = page.text();
    if (operators_)
        return expressionHits(keywordLines, pageText);
    // lines_ keeps the lines as given, not the trimmed keys, so that this comparison holds for an
    // unchanged list.
    if (!matcher_ || keywordLines != lines_) {
        keys_ = keywordLines;
        for (QString& key : keys_)
            key = text::trimBlanks(text::lowerAscii(key));
        // With word forms, the same automaton also finds where the first stems stand.
        matcher_ =
            matchers_->forPatterns(forms_ ? keys_ + forms_->firstStemPatterns(keys_) : keys_);
        lines_ = keywordLines;
    }
    if (!forms_)
        return hitsAt(matcher_->firstOccurrences(pageText), {});
    std::vector<qsizetype> first;
    std::vector<std::pair<qsizetype, int>> stems;
    // The stem patterns follow the keys in the automaton, so subtracting the key count gives a
    // stem's own index: with 3 keys, pattern 5 is stem pattern 2.
    matcher_->forEachOccurrence(pageText, int(keys_.size()), first, [&](int key, qsizetype end) {
        stems.emplace_back(end, key - int(keys_.size()));
    });
    // Word forms are wanted only for keys without a literal occurrence, the ones whose first is
    // -1.
    std::vector<bool> wanted(first.size());
    for (std::size_t k = 0; k < first.size(); ++k)
        wanted[k] = first[k] < 0;
    return hitsAt(first, forms_->findAt(keys_, wanted, page, stems));
}

std::vector<KeywordScan::Hit>
KeywordScan::hitsAt(const std::vector<qsizetype>& first,
                    const std::vector<WordForms::Match>& forms) const {
    std::vector<Hit> result;
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        const std::size_t k = std::size_t(i);
        // A literal occurrence wins over one in another form; a key with neither gives no hit.
        if (first[k] >= 0)
            result.push_back({keys_[i], first[k], keys_[i].size()});
        else if (!forms.empty() && forms[k].at >= 0)
            result.push_back({keys_[i], forms[k].at, forms[k].length});
    }
    return result;
}

QStringList KeywordScan::minusOnlyKeys() const {
    QStringList keys;
    if (expressions_)
        for (const qsizetype key : expressions_->minusOnlyKeys())
            keys << keys_[key];
    return keys;
}

std::vector<KeywordScan::Hit> KeywordScan::expressionHits(const QStringList& keywordLines,
                                                          QStringView pageText) {
    if (!expressions_ || keywordLines != lines_) {
        // Read as typed: letter case counts in a /…/c pattern.
        QStringList typed;
        // typed and keys_ grow together, so an index the expressions report for a typed line also
        // picks its lower-cased key.
        keys_.clear();
        for (const QString& line : keywordLines) {
            typed << text::trimBlanks(line);
            keys_ << text::lowerAscii(typed.back());
        }
        expressions_ = std::make_unique<ExpressionScan>(typed, wordForms_);
        lines_ = keywordLines;
    }
    const ExpressionScan::PageFindings findings = expressions_->scan(pageText);
    // Emptied for each page, or keys given up on an earlier page would still be reported.
    givenUp_.clear();
    for (const qsizetype key : findings.givenUp)
        givenUp_ << keys_[key];
    std::vector<Hit> result;
    for (const ExpressionScan::Finding& found : findings.found)
        result.push_back({keys_[found.key], found.at, found.length, found.mention});
    return result;
}
