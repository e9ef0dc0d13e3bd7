#pragma once

#include "run/RunEvents.h"
#include "scraper/match/KeyRegex.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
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

// The words of text as the terms compare them: visit(begin, end, folded) for each, in order, with
// 0-based indexes into text. '<' and '&' part words like any other sign.
void forEachWord(
    QStringView text,
    const std::function<void(qsizetype begin, qsizetype end, QStringView folded)>& visit);
