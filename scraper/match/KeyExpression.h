#pragma once

#include "run/RunEvents.h"
#include "scraper/match/KeyRegex.h"
#include "scraper/match/WordStems.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <array>

#include <memory>
#include <variant>
#include <vector>

// A keyword line read with operators: a sequence of terms over the words of a page, each of which
// must occur on the page, the minus terms none of which may.
//
//   слово        the whole word (in any form where the run reads word forms)
//   !слово       the whole word in this form
//   +слово       the same as слово
//   "а б"  [а б] these words next to each other, in this order; * stands for any one word
//   (а | б в)    any one of the alternatives, each a sequence of terms
//   -term        the page must not contain the term
//   /regex/  /regex/c  a regular expression over the page's text; c: letter case counts
//
// A word of a line or a page is a run of letters, digits and combining marks (a hyphen or an
// apostrophe between two letters stays inside it), folded: lower case, ё read as е. A line's
// token of several words ("2.0") is the phrase of them.

struct KeyWord {
    QString folded; // empty for "*"
    bool exact = false;
    int id = -1; // the number its matcher gives it
    [[nodiscard]] bool any() const { return folded.isEmpty(); }
};

struct KeyTerm;

struct KeyExpression {
    std::vector<KeyTerm> terms;
    // Whether every term is a minus term.
    [[nodiscard]] bool minusOnly() const;
};

struct KeyTerm {
    enum class Kind { Words, Regex, AnyOf };
    Kind kind = Kind::Words;
    bool negated = false;
    std::vector<KeyWord> words;              // Words: one word, or a phrase
    std::shared_ptr<const KeyRegex> regex;   // Regex
    std::vector<KeyExpression> alternatives; // AnyOf
};

// The line read, or why it cannot be read (in Russian, for the log and the window).
[[nodiscard]] std::variant<KeyExpression, QString> parseKeyExpression(QStringView line);

// The lines of keywordLines that cannot be read, with why, in their order (blank lines are none).
[[nodiscard]] std::vector<UnreadableKeyLine> unreadableKeyLines(const QStringList& keywordLines);

// Where the words of text lie, as the terms read them: visit(begin, end) for each, in order, with
// 0-based indexes into text. A word is a run of units wordUnits() keeps, a hyphen or an apostrophe
// between two letters staying inside it; '<' and '&' part words like any other sign.
template <typename Visit> void forEachWordSpan(QStringView text, Visit&& visit) {
    const std::array<char16_t, 65536>& units = wordUnits();
    const auto isLetter = [text](qsizetype i) {
        return i >= 0 && i < text.size() && (text[i].isLetter() || text[i].isSurrogate());
    };
    const auto isJoiner = [](char16_t unit) {
        return unit == u'-' || unit == u'\'' || unit == u'\u2019' || unit == u'\u2010' ||
               unit == u'\u2011';
    };
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (units[data[i]] <= WordMarkup) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        for (;;) {
            while (i < size && units[data[i]] > WordMarkup)
                ++i;
            if (i + 1 < size && isJoiner(data[i]) && isLetter(i - 1) && isLetter(i + 1)) {
                ++i;
                continue;
            }
            break;
        }
        visit(begin, i);
    }
}

// A word as the terms compare it: each unit folded (lower case, ё read as е), a joiner as it is.
// As many units as the word.
template <typename Buffer> void foldWord(QStringView word, Buffer& out) {
    const std::array<char16_t, 65536>& units = wordUnits();
    out.resize(word.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t unit = word[i].unicode();
        out[i] = units[unit] > WordMarkup ? units[unit] : unit;
    }
}
