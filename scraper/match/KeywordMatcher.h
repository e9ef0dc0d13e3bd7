#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Finds which of many keys occur in a text as plain substrings, in one pass over the text
// (Aho-Corasick). Keys and text are compared in any letter case, for every script: code unit by
// code unit after the simple upper-case mapping that PosText uses (upperUnit), so "Почему" finds
// "почему" and "ПОЧЕМУ", while ё and е stay different letters. An empty key never occurs.
//
// The automaton becomes a dense table over the code units that occur in the keys (one lookup
// per character of the text) unless that table would grow too large for the keys given; then
// the sparse trie with its failure links does the walk.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QStringList& keys);

    // first[i] is the 0-based index where key i first occurs in text, -1 where it does not.
    [[nodiscard]] std::vector<qsizetype> firstOccurrences(QStringView text) const;
    // Every occurrence of every key from key allFrom on, in the order their ends come in the
    // text: visit(key, end), end the 0-based index of the occurrence's last code unit; and in
    // first, the first occurrence of each key below allFrom, as firstOccurrences gives it. One
    // pass serves both.
    void forEachOccurrence(QStringView text, int allFrom, std::vector<qsizetype>& first,
                           const std::function<void(int key, qsizetype end)>& visit) const;

private:
    struct Node {
        std::vector<std::pair<char16_t, int>> children; // sorted by code unit
        int failure = 0;
        int outputLink = -1; // nearest node on the failure chain that ends a key
        std::vector<int> keys;
    };
    [[nodiscard]] int child(int node, char16_t c) const;
    int addChild(int node, char16_t c);
    void linkFailures();
    void buildDenseTable();
    // What one walk over the text has seen: the nodes it reported and the end of each key's first
    // occurrence in its stretch.
    struct Sightings {
        std::vector<bool> reported;
        std::vector<qsizetype> firstEnd;
    };
    [[nodiscard]] Sightings sightings() const;
    void report(int state, qsizetype end, Sightings& seen) const;
    void walkDenseTable(QStringView text, std::vector<qsizetype>& first) const;
    static constexpr qsizetype Walks = 8;
    template <typename OnStep> qsizetype walkInParts(QStringView text, OnStep&& onStep) const;
    template <typename OnStep> void walkSparse(QStringView text, OnStep&& onStep) const;

    std::vector<Node> nodes_;
    std::vector<qsizetype> keyLength_;
    std::vector<int> bfsOrder_;
    qsizetype keyCount_;
    qsizetype longestKey_ = 0;
    // Dense form: symbol_ maps a code unit of the text to its column (0: occurs in no key; every
    // unit shares the column of its upper case); next_ holds one row of columns per node, each cell
    // the offset of the next state's row. The nodes that end a key on their output chain have the
    // last rows, from the offset firstEndingCell_ on; nodeOfRow_ gives each row's node.
    std::vector<quint16> symbol_;
    int columns_ = 0;
    std::vector<quint32> next_;
    quint32 firstEndingCell_ = 0;
    std::vector<int> nodeOfRow_;
};
