#pragma once

#include "scraper/match/KeyExpression.h"
#include "scraper/match/WordStems.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// Keyword lines read with operators (KeyExpression), looked for in one page after the other. The
// page's words are read once per page and only those that some line names are kept, with where
// they stand; every term is then answered from them (a regular expression from the text). Linear
// in the page's length. With word forms, a word without "!" is compared by its stem
// (WordStemmer), each page word stemmed once and kept for the pages that follow. A line that
// cannot be read is never found. For one thread at a time.
class ExpressionScan {
public:
    // keys: the keyword lines' matched forms.
    ExpressionScan(const QStringList& keys, bool wordForms);

    struct Finding {
        qsizetype key = 0;
        // Where the first positive term's first occurrence lies (0-based); for a minus-only key,
        // the first occurrence of one of its terms.
        qsizetype at = 0;
        qsizetype length = 0;
        // A minus-only key whose term the page contains: the site does not have the key.
        bool mention = false;
    };
    struct PageFindings {
        std::vector<Finding> found; // in key order: the keys that hold, the minus-only mentioned
        std::vector<qsizetype> givenUp; // keys whose regular expression was given up on the page
    };
    [[nodiscard]] PageFindings scan(QStringView text);
    // The keys of minus terms only, in key order.
    [[nodiscard]] std::vector<qsizetype> minusOnlyKeys() const;

private:
    struct Occurrence {
        qsizetype at = 0;
        qsizetype length = 0;
    };
    void numberWords(KeyExpression& expression);
    void numberWords(KeyTerm& term);
    [[nodiscard]] bool byStem(const KeyWord& word) const { return wordForms_ && !word.exact; }
    void readWords(QStringView text);
    [[nodiscard]] int stemIdOf(const QString& word);
    // A word of the page that is a key word or has a key stem: its place among all the page's
    // words, where it stands, the ids (-1 for none).
    struct KeyWordAt {
        qsizetype ordinal;
        qsizetype begin;
        qsizetype end;
        int exact;
        int stem;
    };
    // Indexes into keyWords_.
    [[nodiscard]] const std::vector<std::size_t>& occurrencesOf(const KeyWord& word) const;
    [[nodiscard]] const KeyWordAt* keyWordAt(std::size_t near, qsizetype ordinal) const;
    // The first occurrence on the page where the expression holds: its first positive term's;
    // {0, 0} for one of minus terms only that holds.
    [[nodiscard]] std::optional<Occurrence> holds(const KeyExpression& expression, QStringView text,
                                                  bool& givenUp);
    [[nodiscard]] std::optional<Occurrence> occurrence(const KeyTerm& term, QStringView text,
                                                       bool& givenUp);

    bool wordForms_;
    std::vector<std::optional<KeyExpression>> expressions_; // per key; none where unreadable
    QHash<QString, int> exactIds_;
    QHash<QString, int> stemIds_;
    WordStemmer stemmer_;
    QHash<QString, int> pageWordStems_; // folded page word -> stem id, -1 for none
    // Bits set for the key words (filterBit) and the first units of the key stems.
    std::vector<quint64> exactFilter_, stemFirstUnits_;
    // The page last read: how many words it has, those that some key names.
    qsizetype wordCount_ = 0;
    std::vector<KeyWordAt> keyWords_;
    std::vector<std::vector<std::size_t>> exactOccurrences_, stemOccurrences_; // per id
    std::vector<int> touchedExact_, touchedStem_;
};
