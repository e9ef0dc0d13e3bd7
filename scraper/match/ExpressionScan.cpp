#include "scraper/match/ExpressionScan.h"

#include <algorithm>

namespace {

// Past this many different page words the kept stems start again.
constexpr qsizetype MaxKeptWords = 1 << 21;

const std::vector<qsizetype> NoOccurrences;

} // namespace

ExpressionScan::ExpressionScan(const QStringList& keys, bool wordForms) : wordForms_(wordForms) {
    for (const QString& key : keys) {
        std::variant<KeyExpression, QString> parsed = parseKeyExpression(key);
        if (auto* expression = std::get_if<KeyExpression>(&parsed)) {
            numberWords(*expression);
            expressions_.emplace_back(std::move(*expression));
        } else {
            expressions_.emplace_back();
        }
    }
    exactOccurrences_.resize(std::size_t(exactIds_.size()));
    stemOccurrences_.resize(std::size_t(stemIds_.size()));
}

void ExpressionScan::numberWords(KeyExpression& expression) {
    for (KeyTerm& term : expression.terms)
        numberWords(term);
}

void ExpressionScan::numberWords(KeyTerm& term) {
    for (KeyWord& word : term.words) {
        if (word.any())
            continue;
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
    for (const int id : touchedExact_)
        exactOccurrences_[std::size_t(id)].clear();
    for (const int id : touchedStem_)
        stemOccurrences_[std::size_t(id)].clear();
    touchedExact_.clear();
    touchedStem_.clear();
    begins_.clear();
    ends_.clear();
    exactAt_.clear();
    stemAt_.clear();
    if (pageWordStems_.size() > MaxKeptWords)
        pageWordStems_.clear();
    forEachWord(text, [this](qsizetype begin, qsizetype end, QStringView folded) {
        const qsizetype ordinal = qsizetype(begins_.size());
        begins_.push_back(begin);
        ends_.push_back(end);
        wordKey_.resize(folded.size());
        std::copy(folded.begin(), folded.end(), wordKey_.begin());
        const int exact = exactIds_.value(wordKey_, -1);
        const int stem = stemIds_.isEmpty() ? -1 : stemIdOfWord();
        exactAt_.push_back(exact);
        stemAt_.push_back(stem);
        if (exact >= 0) {
            std::vector<qsizetype>& at = exactOccurrences_[std::size_t(exact)];
            if (at.empty())
                touchedExact_.push_back(exact);
            at.push_back(ordinal);
        }
        if (stem >= 0) {
            std::vector<qsizetype>& at = stemOccurrences_[std::size_t(stem)];
            if (at.empty())
                touchedStem_.push_back(stem);
            at.push_back(ordinal);
        }
    });
}

int ExpressionScan::stemIdOfWord() {
    const auto kept = pageWordStems_.constFind(wordKey_);
    if (kept != pageWordStems_.cend())
        return kept.value();
    const int id = stemIds_.value(stemmer_.stemOf(wordKey_), -1);
    pageWordStems_.insert(wordKey_, id);
    return id;
}

const std::vector<qsizetype>& ExpressionScan::occurrencesOf(const KeyWord& word) const {
    if (word.id < 0)
        return NoOccurrences;
    return byStem(word) ? stemOccurrences_[std::size_t(word.id)]
                        : exactOccurrences_[std::size_t(word.id)];
}

bool ExpressionScan::matchesAt(const KeyWord& word, qsizetype ordinal) const {
    if (word.any())
        return true;
    const std::vector<int>& ids = byStem(word) ? stemAt_ : exactAt_;
    return word.id >= 0 && ids[std::size_t(ordinal)] == word.id;
}

std::optional<ExpressionScan::Occurrence> ExpressionScan::holds(const KeyExpression& expression,
                                                                QStringView text, bool& givenUp) {
    std::optional<Occurrence> first;
    for (const KeyTerm& term : expression.terms) {
        if (term.negated)
            continue;
        const std::optional<Occurrence> found = occurrence(term, text, givenUp);
        if (!found)
            return std::nullopt;
        if (!first)
            first = found;
    }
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
            givenUp = true;
            break;
        case KeyRegex::Outcome::NotFound:
            break;
        }
        return std::nullopt;
    }
    case KeyTerm::Kind::AnyOf: {
        std::optional<Occurrence> first;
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
    // The phrase is anchored at its first word that is not "*".
    const std::vector<KeyWord>& words = term.words;
    const auto anchor =
        std::find_if(words.begin(), words.end(), [](const KeyWord& word) { return !word.any(); });
    const qsizetype offset = anchor - words.begin();
    const qsizetype count = qsizetype(words.size());
    for (const qsizetype ordinal : occurrencesOf(*anchor)) {
        const qsizetype start = ordinal - offset;
        if (start < 0 || start + count > qsizetype(begins_.size()))
            continue;
        bool all = true;
        for (qsizetype j = 0; j < count && all; ++j)
            all = matchesAt(words[std::size_t(j)], start + j);
        if (all)
            return Occurrence{begins_[std::size_t(start)],
                              ends_[std::size_t(start + count - 1)] - begins_[std::size_t(start)]};
    }
    return std::nullopt;
}
