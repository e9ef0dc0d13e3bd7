#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Finds which of many keys occur in a text as plain substrings, in one pass over the text
// (Aho-Corasick). The text is compared with A-Z lower-cased, as the keys are expected to be;
// every other code unit is compared exactly. An empty key never occurs.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QStringList& keys);

    // found[i] tells whether key i occurs in text.
    [[nodiscard]] std::vector<bool> occurrences(QStringView text) const;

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

    std::vector<Node> nodes_;
    qsizetype keyCount_;
};
