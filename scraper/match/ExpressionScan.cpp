/*
 * Parses the keyword lines once, numbers their distinct words and stems, and then answers the
 * lines for one page after another. For each page, readWords collects the words that carry such a
 * number and lists their places by id. holds then combines the terms of a line, and occurrence
 * answers a single term, going back to holds for alternatives. Both rely on the state readWords
 * left for the same text, so it has to run first; scan keeps that order.
 */
#include "scraper/match/ExpressionScan.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// Past this many different page words the kept stems start again.
constexpr qsizetype MaxKeptWords = 1 << 21;

// occurrencesOf returns a reference, so its empty answer has to outlive the call.
const std::vector<std::size_t> NoOccurrences;

// The filters that let most page words pass without a lookup: small enough to stay in the
// processor's nearest cache.
constexpr std::size_t FilterBits = std::size_t(1) << 16;

// Bit 70, for example, is bit 6 of bits[1].
void setBit(std::vector<quint64>& bits, std::size_t bit) {
    bits[bit / 64] |= quint64(1) << (bit % 64);
}

bool hasBit(const std::vector<quint64>& bits, std::size_t bit) {
    return (bits[bit / 64] >> (bit % 64)) & 1;
}

// A word's first and last units and its length, mixed.
std::size_t filterBit(char16_t first, char16_t last, qsizetype length) {
    // Different words can share a bit, so a set bit means only "perhaps" and the hash lookup
    // decides; a clear bit rules the word out. The constructor passes a key word's folded units,
    // readWords the page's units through wordUnits, and both must give the same values for the
    // same word.
    return (first * 0x9E3779B1u ^ last * 0x85EBCA77u ^ std::size_t(length) * 0xC2B2AE3Du) %
           FilterBits;
}

} // namespace

ExpressionScan::ExpressionScan(const QStringList& keys, bool wordForms) : wordForms_(wordForms) {
    for (const QString& key : keys) {
        std::variant<KeyExpression, QString> parsed = parseKeyExpression(key);
        if (auto* expression = std::get_if<KeyExpression>(&parsed)) {
            numberWords(*expression);
            expressions_.emplace_back(std::move(*expression));
        } else {
            // An unreadable line keeps an empty place, so that an index here is still the index of
            // the key in keys.
            expressions_.emplace_back();
        }
    }
    // The ids index these tables, so they can be sized only after every key's words are numbered.
    exactOccurrences_.resize(std::size_t(exactIds_.size()));
    stemOccurrences_.resize(std::size_t(stemIds_.size()));
    exactFilter_.assign(FilterBits / 64, 0);
    stemFirstUnits_.assign(FilterBits / 64, 0);
    for (auto it = exactIds_.cbegin(); it != exactIds_.cend(); ++it)
        setBit(exactFilter_,
               filterBit(it.key().front().unicode(), it.key().back().unicode(), it.key().size()));
    // Only the first unit is tested for stems, since a word's ending and length may differ from
    // its stem's; this counts on both beginning with the same unit. FilterBits covers every 16-bit
    // unit, so no two units share a bit.
    for (auto it = stemIds_.cbegin(); it != stemIds_.cend(); ++it)
        if (!it.key().isEmpty())
            setBit(stemFirstUnits_, it.key()[0].unicode());
}

void ExpressionScan::numberWords(KeyExpression& expression) {
    for (KeyTerm& term : expression.terms)
        numberWords(term);
}

void ExpressionScan::numberWords(KeyTerm& term) {
    for (KeyWord& word : term.words) {
        if (word.any())
            continue;
        // Stems and exact words are numbered apart, so id 0 can exist in both and means nothing
        // without byStem. The next id is the table's size: the third distinct stem gets 2, and a
        // later key with that stem shares it.
        QHash<QString, int>& ids = byStem(word) ? stemIds_ : exactIds_;
        const QString name = byStem(word) ? stemmer_.stemOf(word.folded) : word.folded;
        auto id = ids.constFind(name);
        if (id == ids.cend())
            id = ids.insert(name, int(ids.size()));
        word.id = id.value();
    }
    for (KeyExpression& alternative : term.alternatives)
        numberWords(alternative);
}

ExpressionScan::PageFindings ExpressionScan::scan(QStringView text) {
    readWords(text);
    PageFindings findings;
    for (std::size_t k = 0; k < expressions_.size(); ++k) {
        if (!expressions_[k])
            continue;
        const KeyExpression& expression = *expressions_[k];
        bool givenUp = false;
        if (expression.minusOnly()) {
            // The page mentions the key's subject where one of its terms occurs.
            for (const KeyTerm& term : expression.terms) {
                if (const std::optional<Occurrence> found = occurrence(term, text, givenUp)) {
                    findings.found.push_back({qsizetype(k), found->at, found->length, true});
                    break;
                }
            }
        } else if (const std::optional<Occurrence> found = holds(expression, text, givenUp)) {
            findings.found.push_back({qsizetype(k), found->at, found->length, false});
        }
        // A key can be in both lists, for instance when one alternative's regular expression was
        // given up and another alternative was found.
        if (givenUp)
            findings.givenUp.push_back(qsizetype(k));
    }
    return findings;
}

std::vector<qsizetype> ExpressionScan::minusOnlyKeys() const {
    std::vector<qsizetype> keys;
    for (std::size_t k = 0; k < expressions_.size(); ++k)
        if (expressions_[k] && expressions_[k]->minusOnly())
            keys.push_back(qsizetype(k));
    return keys;
}

void ExpressionScan::readWords(QStringView text) {
    // Clearing just the lists the previous page filled makes this cost depend on that page's key
    // words, not on the number of keys.
    for (const int id : touchedExact_)
        exactOccurrences_[std::size_t(id)].clear();
    for (const int id : touchedStem_)
        stemOccurrences_[std::size_t(id)].clear();
    touchedExact_.clear();
    touchedStem_.clear();
    keyWords_.clear();
    wordCount_ = 0;
    // Checked between pages only, so a single page may take the count past the limit.
    if (pageWordStems_.size() > MaxKeptWords)
        pageWordStems_.clear();
    const bool stems = !stemIds_.isEmpty();
    const std::array<char16_t, 65536>& units = wordUnits();
    const char16_t* data = text.utf16();
    QVarLengthArray<char16_t, 128> folded;
    forEachWordSpan(text, [&](qsizetype begin, qsizetype end) {
        // Every word is counted, also those dropped below, because phrases and "*" are matched by
        // the distance between ordinals.
        const qsizetype ordinal = wordCount_++;
        // Most words are no key's: their first and last units and length tell, before the word
        // is folded and looked up. A word begins and ends with units of words, never a joiner.
        const char16_t first = units[data[begin]];
        const bool mayBeExact =
            hasBit(exactFilter_, filterBit(first, units[data[end - 1]], end - begin));
        const bool mayBeStem = stems && hasBit(stemFirstUnits_, first);
        if (!mayBeExact && !mayBeStem)
            return;
        foldWord(text.sliced(begin, end - begin), folded);
        // Looked up in place: the hash reads the word where it was folded.
        const QString word =
            QString::fromRawData(reinterpret_cast<const QChar*>(folded.data()), folded.size());
        const int exact = mayBeExact ? exactIds_.value(word, -1) : -1;
        const int stem = mayBeStem ? stemIdOf(word) : -1;
        if (exact < 0 && stem < 0)
            return;
        const std::size_t index = keyWords_.size();
        // One entry serves both ids when a word is an exact key word and also has a key stem.
        // Indexes are added in page order, so the first match in an occurrence list is the
        // earliest on the page.
        keyWords_.push_back({ordinal, begin, end, exact, stem});
        if (exact >= 0) {
            std::vector<std::size_t>& at = exactOccurrences_[std::size_t(exact)];
            // An empty list means the id's first occurrence on this page, so each id is noted for
            // clearing once.
            if (at.empty())
                touchedExact_.push_back(exact);
            at.push_back(index);
        }
        if (stem >= 0) {
            std::vector<std::size_t>& at = stemOccurrences_[std::size_t(stem)];
            if (at.empty())
                touchedStem_.push_back(stem);
            at.push_back(index);
        }
    });
}

int ExpressionScan::stemIdOf(const QString& word) {
    const auto kept = pageWordStems_.constFind(word);
    if (kept != pageWordStems_.cend())
        return kept.value();
    const QString owned(word.constData(), word.size()); // kept beyond the page's buffer
    const int id = stemIds_.value(stemmer_.stemOf(owned), -1);
    // An id of -1 is kept too, so a word without a key stem is not stemmed again on later pages.
    pageWordStems_.insert(owned, id);
    return id;
}

const std::vector<std::size_t>& ExpressionScan::occurrencesOf(const KeyWord& word) const {
    if (word.id < 0)
        return NoOccurrences;
    return byStem(word) ? stemOccurrences_[std::size_t(word.id)]
                        : exactOccurrences_[std::size_t(word.id)];
}

// The page's key word at ordinal, looked for from keyWords_[near] on: the words of a phrase lie
// a few key words apart at the most.
const ExpressionScan::KeyWordAt* ExpressionScan::keyWordAt(std::size_t near,
                                                           qsizetype ordinal) const {
    // With key words at ordinals 3, 7 and 8 and near at the 7, a search for 9 stops at 8 and gives
    // null: the page's word 9, if there is one, is no key word.
    std::size_t i = near;
    while (i > 0 && keyWords_[i].ordinal > ordinal)
        --i;
    while (i + 1 < keyWords_.size() && keyWords_[i].ordinal < ordinal)
        ++i;
    return keyWords_[i].ordinal == ordinal ? &keyWords_[i] : nullptr;
}

std::optional<ExpressionScan::Occurrence> ExpressionScan::holds(const KeyExpression& expression,
                                                                QStringView text, bool& givenUp) {
    std::optional<Occurrence> first;
    // The place reported is that of the first positive term in the line's order, even if a later
    // term stands earlier on the page.
    for (const KeyTerm& term : expression.terms) {
        if (term.negated)
            continue;
        const std::optional<Occurrence> found = occurrence(term, text, givenUp);
        if (!found)
            return std::nullopt;
        if (!first)
            first = found;
    }
    // Minus terms are looked for once all positive ones are found. One whose regular expression is
    // given up counts as absent, so the key can hold and still be listed in givenUp.
    for (const KeyTerm& term : expression.terms)
        if (term.negated && occurrence(term, text, givenUp))
            return std::nullopt;
    return first ? first : Occurrence{};
}

std::optional<ExpressionScan::Occurrence>
ExpressionScan::occurrence(const KeyTerm& term, QStringView text, bool& givenUp) {
    switch (term.kind) {
    case KeyTerm::Kind::Regex: {
        KeyRegex::Found found;
        switch (term.regex->find(text, found)) {
        case KeyRegex::Outcome::Found:
            return Occurrence{found.at, found.length};
        case KeyRegex::Outcome::TooComplex:
            // Set here and not reset by any term, so the flag speaks for the whole key.
            givenUp = true;
            break;
        case KeyRegex::Outcome::NotFound:
            break;
        }
        return std::nullopt;
    }
    case KeyTerm::Kind::AnyOf: {
        std::optional<Occurrence> first;
        // All alternatives are tried, as a later one may stand earlier on the page; on a tie the
        // one listed first wins. An alternative of minus terms only that holds counts as lying at
        // 0.
        for (const KeyExpression& alternative : term.alternatives) {
            const std::optional<Occurrence> found = holds(alternative, text, givenUp);
            if (found && (!first || found->at < first->at))
                first = found;
        }
        return first;
    }
    case KeyTerm::Kind::Words:
        break;
    }
    // The phrase is anchored at its first word that is not "*"; it lies from its first word that
    // is not "*" to its last.
    const std::vector<KeyWord>& words = term.words;
    // The anchor is dereferenced below, so a phrase needs at least one word that is not "*".
    const auto anchor =
        std::find_if(words.begin(), words.end(), [](const KeyWord& word) { return !word.any(); });
    const qsizetype offset = anchor - words.begin();
    const qsizetype count = qsizetype(words.size());
    for (const std::size_t found : occurrencesOf(*anchor)) {
        // For "* red car", offset is 1 and count 3. A "red" at ordinal 4 gives start 3 and needs
        // words 3 to 5, so wordCount_ of at least 6; a "red" at ordinal 0 gives -1 and is passed
        // over, as "*" must stand for a real word.
        const qsizetype start = keyWords_[found].ordinal - offset;
        if (start < 0 || start + count > wordCount_)
            continue;
        const KeyWordAt* first = nullptr;
        const KeyWordAt* last = nullptr;
        bool all = true;
        for (qsizetype j = offset; j < count && all; ++j) {
            const KeyWord& word = words[std::size_t(j)];
            if (word.any())
                continue;
            const KeyWordAt* at = keyWordAt(found, start + j);
            // A null means the page's word there is no key word at all. Otherwise the id compared
            // has to come from the same numbering as word.id.
            all = at && (byStem(word) ? at->stem : at->exact) == word.id;
            if (all) {
                first = first ? first : at;
                last = at;
            }
        }
        if (all)
            return Occurrence{first->begin, last->end - first->begin};
    }
    return std::nullopt;
}
