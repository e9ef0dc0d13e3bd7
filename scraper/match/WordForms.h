#pragma once

#include "scraper/match/HtmlReading.h"
#include "scraper/match/KeywordMatcher.h"
#include "scraper/match/WordStems.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

// Finds keyword lines whose words occur in a page as consecutive words in any grammatical form.
// Words are compared by their Snowball stems (Russian for words in Cyrillic letters, English for
// words in Latin letters, any other word as it is) after letter case is folded and ё read as е.
// The page's words are its text as a reader sees it: tags, comments, script and style blocks are
// no words (a tag inside a line of text joins what stands on both sides of it), character
// references are decoded, and any run of characters other than letters, digits and combining
// marks separates words. A page word's stem is worked out once and kept for the pages that
// follow, as long as the keys stay the same. For one thread at a time.
class WordForms {
public:
    WordForms();

    struct Match {
        qsizetype at = -1;    // 0-based index in the page where the first matching word begins
        qsizetype length = 0; // up to the end of the last matching word
    };
    // keys: the keyword lines' matched forms (built on again only when they change); searched
    // for only where wanted is true.
    [[nodiscard]] std::vector<Match> find(const QStringList& keys, const std::vector<bool>& wanted,
                                          QStringView page);
    // The patterns of the keys' first stems (as KeywordMatcher keys), for a caller that finds
    // them in its own pass over the page and hands their occurrences to findAt: (end, pattern),
    // in the order of their ends. Empty where find reads every word.
    [[nodiscard]] const QStringList& firstStemPatterns(const QStringList& keys);
    [[nodiscard]] std::vector<Match>
    findAt(const QStringList& keys, const std::vector<bool>& wanted, PageText& page,
           const std::vector<std::pair<qsizetype, int>>& occurrences);
    // The same by reading every word of the page: what find does where its shortcut does not
    // apply (a key whose first word is in Latin letters, a tag or reference inside a word).
    [[nodiscard]] std::vector<Match> findReadingEveryWord(const QStringList& keys,
                                                          const std::vector<bool>& wanted,
                                                          QStringView page);

private:
    // A page word that may match a key word: its place among the page's words, the id of the
    // key stem it has, and where it stands in the page.
    struct PageWord {
        qsizetype ordinal;
        int stem;
        qsizetype begin;
        qsizetype end;
    };

    void prepare(const QStringList& keys);
    void prepareFirstStems();
    [[nodiscard]] std::vector<Match> readEveryWord(const QStringList& keys,
                                                   const std::vector<bool>& wanted, PageText& page);
    [[nodiscard]] bool readMarkup(const PageMarkup& markup);
    [[nodiscard]] qsizetype regionEndAt(qsizetype at);
    [[nodiscard]] int stemOfWordAt(QStringView page, qsizetype begin, qsizetype& end);
    [[nodiscard]] qsizetype nextWord(QStringView page, qsizetype from);
    [[nodiscard]] Match verify(QStringView page, qsizetype begin, const std::vector<int>& stems);
    [[nodiscard]] QString stemOf(const QString& foldedWord);
    [[nodiscard]] bool mayBeKeyStem(QStringView foldedWord) const;
    [[nodiscard]] int keyStemOf(QStringView foldedWord);
    void collectWords(const PageMarkup& markup);
    void endWord(qsizetype length, qsizetype begin, qsizetype end);

    // Longer words are read but compared with no key: no key word is that long.
    static constexpr qsizetype MaxWordLength = 128;

    WordStemmer stemmer_;
    QStringList keys_;
    std::vector<std::vector<int>> keyStems_;        // per key, the ids of its words' stems
    std::vector<std::vector<int>> keysByFirstStem_; // per stem id, the keys it begins
    QHash<QString, int> stemIds_;                   // key stems
    // What the first letters of a key stem can be: a word that starts otherwise has none of them.
    std::vector<quint64> firstUnits_, firstTwo_, firstThree_;
    qsizetype shortestStem_ = 0;
    QHash<QString, int> wordStems_; // folded page word -> key stem id, -1 for none
    QString wordKey_; // the word looked up there: its buffer serves one word after the other
    std::vector<PageWord> words_;
    // The shortcut: the first words' stems (Russian stems begin their words; ё read as е) found
    // in the page by an automaton, and only the words there read.
    std::unique_ptr<KeywordMatcher> firstStems_;
    QStringList patterns_;
    std::vector<int> firstStemOfPattern_;
    std::vector<qsizetype> firstStemLength_;
    std::vector<bool> firstWordLatin_; // per key
    // The markup of the page the shortcut reads: no words there. Its regions are all read; the
    // places asked about mostly come one after the other, so the search for the next starts at
    // the region found last.
    const PageMarkup* markup_ = nullptr;
    std::size_t regionFound_ = 0;
    qsizetype ordinal_ = 0;
    std::array<char16_t, MaxWordLength> word_{}; // the folded word being read
};
