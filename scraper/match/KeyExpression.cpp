/*
 * Turns a typed keyword line into a tree of terms, or into a Russian message saying why it can't
 * be read. It is a recursive descent: a sequence reads term after term, a term picks its reader by
 * its first sign, and a group calls the sequence again for each alternative. The readers share one
 * position, which on success they leave just past what they read. The first failure stores its
 * message and returns false up through the callers.
 */
#include "scraper/match/KeyExpression.h"

#include "scraper/match/HtmlReading.h"
#include "scraper/match/WordStems.h"
#include "text/TextEdits.h"

namespace {

// The signs that end a bare token.
bool endsToken(QChar c) {
    // Signs such as "-", "+", "!" and "/" don't end a token, so "a/b" is one token, while a"b c"
    // is a bare token followed by a phrase.
    return isBlankUnit(c.unicode()) || c == u'"' || c == u'[' || c == u']' || c == u'(' ||
           c == u')' || c == u'|';
}

// The views point into text, which must outlive them. Runs of blanks give no empty tokens.
std::vector<QStringView> blankSeparated(QStringView text) {
    std::vector<QStringView> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlankUnit(text[i].unicode()))
            ++i;
        const qsizetype begin = i;
        while (i < text.size() && !isBlankUnit(text[i].unicode()))
            ++i;
        if (i > begin)
            tokens.push_back(text.sliced(begin, i - begin));
    }
    return tokens;
}

// One token can give several words or none, and they share the exact flag. Callers treat none
// differently: a bare token fails, a phrase just goes on.
std::vector<KeyWord> wordsOf(QStringView token, bool exact) {
    std::vector<KeyWord> words;
    forEachWordSpan(token, [&](qsizetype begin, qsizetype end) {
        QString folded;
        foldWord(token.sliced(begin, end - begin), folded);
        words.push_back({folded, exact});
    });
    return words;
}

// Goes down through nested groups, so "!(a|(b c))" marks a, b and c.
void makeExact(KeyTerm& term) {
    for (KeyWord& word : term.words)
        word.exact = true;
    for (KeyExpression& alternative : term.alternatives)
        for (KeyTerm& inner : alternative.terms)
            makeExact(inner);
}

class Parser {
public:
    explicit Parser(QStringView line) : s_(line) {}

    // A blank line is no error: it gives an expression without terms.
    std::variant<KeyExpression, QString> parse() {
        KeyExpression expression;
        if (!sequence(expression, false))
            return error_;
        return expression;
    }

private:
    [[nodiscard]] bool atEnd() const { return i_ >= s_.size(); }
    void skipBlanks() {
        while (!atEnd() && isBlankUnit(s_[i_].unicode()))
            ++i_;
    }
    // Returns false so that a reader can store the reason and leave in one statement.
    bool fail(const QString& reason) {
        error_ = reason;
        return false;
    }

    // Terms up to the line's end, or in a group up to its "|" or ")".
    bool sequence(KeyExpression& out, bool inGroup) {
        for (;;) {
            skipBlanks();
            if (atEnd())
                return inGroup ? fail(QStringLiteral("нет закрывающей скобки )")) : true;
            const QChar c = s_[i_];
            // The sign stays unread, since group() has to see which of the two ended the
            // alternative. This test must come before the next ones, which treat the same signs as
            // errors.
            if (inGroup && (c == u'|' || c == u')'))
                return true;
            if (c == u')' || c == u']')
                return fail(QStringLiteral("лишняя закрывающая скобка %1").arg(c));
            if (c == u'|')
                return fail(QStringLiteral("знак | вне скобок"));
            KeyTerm term;
            // The local variable hides the method of the same name, hence this->.
            if (!this->term(term))
                return false;
            out.terms.push_back(std::move(term));
        }
    }

    bool term(KeyTerm& out) {
        // True when something follows the sign just read; at the line's end or before a blank it
        // fails. This keeps the reads of s_[i_] below inside the line.
        const auto signAlone = [this](QChar sign) {
            return atEnd() || isBlankUnit(s_[i_].unicode())
                       ? fail(QStringLiteral("знак %1 без слова").arg(sign))
                       : true;
        };
        // The minus comes first: "-!word" is negated and exact, but in "!-word" the minus is left
        // to the bare token.
        if (s_[i_] == u'-') {
            out.negated = true;
            ++i_;
            if (!signAlone(u'-'))
                return false;
        }
        bool exact = false;
        // "+" is accepted and read past, but only "!" sets a flag.
        if (s_[i_] == u'+' || s_[i_] == u'!') {
            exact = s_[i_] == u'!';
            const QChar sign = s_[i_++];
            if (!signAlone(sign))
                return false;
        }
        const QChar c = s_[i_];
        bool read = false;
        if (c == u'"')
            read = phrase(out, u'"', QStringLiteral("нет закрывающей кавычки"));
        else if (c == u'[')
            read = phrase(out, u']', QStringLiteral("нет закрывающей скобки ]"));
        else if (c == u'(')
            read = group(out);
        else if (c == u'/')
            read = regex(out);
        else
            read = bareToken(out);
        if (read && exact)
            makeExact(out);
        return read;
    }

    bool bareToken(KeyTerm& out) {
        const qsizetype begin = i_;
        while (!atEnd() && !endsToken(s_[i_]))
            ++i_;
        const QStringView token = s_.sliced(begin, i_ - begin);
        out.words = wordsOf(token, false);
        // The token is empty when a sign stands right before an ending one, as in "(a -)". Failing
        // here also keeps sequence() from looping without moving on.
        return out.words.empty() ? fail(QStringLiteral("нет букв: %1").arg(token)) : true;
    }

    bool phrase(KeyTerm& out, QChar closing, const QString& unclosed) {
        // Keeps the opening sign's place so that the messages below can quote the phrase with its
        // signs.
        const qsizetype open = i_++;
        const qsizetype end = s_.indexOf(closing, i_);
        if (end < 0)
            return fail(unclosed);
        const QStringView inside = s_.sliced(i_, end - i_);
        i_ = end + 1;
        for (QStringView token : blankSeparated(inside)) {
            // Only a "*" standing alone holds a word's place; within a longer token it goes to
            // wordsOf() like any other character.
            if (token == u"*") {
                out.words.push_back({});
                continue;
            }
            bool exact = false;
            if (token.startsWith(u'!') || token.startsWith(u'+')) {
                exact = token.startsWith(u'!');
                token = token.sliced(1);
            }
            for (KeyWord& word : wordsOf(token, exact))
                out.words.push_back(std::move(word));
        }
        if (out.words.empty())
            return fail(QStringLiteral("пустая фраза %1").arg(s_.sliced(open, i_ - open)));
        // Refuses a phrase of placeholders only, such as "* *", which names no word to look for.
        if (std::all_of(out.words.begin(), out.words.end(),
                        [](const KeyWord& word) { return word.any(); }))
            return fail(QStringLiteral("нет букв: %1").arg(s_.sliced(open, i_ - open)));
        return true;
    }

    bool group(KeyTerm& out) {
        out.kind = KeyTerm::Kind::AnyOf;
        ++i_;
        for (;;) {
            KeyExpression alternative;
            if (!sequence(alternative, true))
                return false;
            // Refuses "()", "(|a)" and "(a|)" alike.
            if (alternative.terms.empty())
                return fail(QStringLiteral("пустая группа"));
            out.alternatives.push_back(std::move(alternative));
            // Indexing is in range because, in a group, sequence() succeeds only when standing on
            // "|" or ")". In "(a|b c)" the first pass steps over "|", the second reads two terms
            // and ends at ")".
            if (s_[i_++] == u')')
                return true;
        }
    }

    // "/pattern/" or "/pattern/c", the pattern ending at the first "/" not escaped by "\".
    bool regex(KeyTerm& out) {
        out.kind = KeyTerm::Kind::Regex;
        QString pattern;
        qsizetype j = i_ + 1;
        // An escape is taken as a pair, so its second character can't end the pattern: "a\/b"
        // gives a/b, "\d" stays as it is, and in "\\/" the slash does close.
        for (; j < s_.size() && s_[j] != u'/'; ++j) {
            if (s_[j] == u'\\' && j + 1 < s_.size()) {
                // "\/" stands for "/"; every other escape is the pattern's.
                if (s_[j + 1] != u'/')
                    pattern += s_[j];
                ++j;
            }
            pattern += s_[j];
        }
        if (j >= s_.size())
            return fail(QStringLiteral("нет закрывающей /"));
        i_ = j + 1;
        bool caseSensitive = false;
        if (!atEnd() && s_[i_] == u'c') {
            caseSensitive = true;
            ++i_;
        }
        // Catches leftovers such as the "d" in "/ab/cd", which would otherwise be read as a
        // separate term.
        if (!atEnd() && !endsToken(s_[i_]))
            return fail(QStringLiteral("после /…/ может стоять только c"));
        if (pattern.isEmpty())
            return fail(QStringLiteral("пустое регулярное выражение"));
        QString error;
        out.regex = KeyRegex::compile(pattern, caseSensitive, error);
        return out.regex ? true : fail(QStringLiteral("регулярное выражение: ") + error);
    }

    QStringView s_;
    qsizetype i_ = 0;
    QString error_;
};

} // namespace

bool KeyExpression::minusOnly() const {
    // The check for emptiness is needed because all_of is true for an empty range. Only the
    // outermost terms count, so "(-a)" is not minus-only.
    return !terms.empty() && std::all_of(terms.begin(), terms.end(),
                                         [](const KeyTerm& term) { return term.negated; });
}

std::variant<KeyExpression, QString> parseKeyExpression(QStringView line) {
    return Parser(line).parse();
}

// Gives the trimmed line with its reason, in the order of the input; blank lines parse and so are
// not listed.
std::vector<UnreadableKeyLine> unreadableKeyLines(const QStringList& keywordLines) {
    std::vector<UnreadableKeyLine> unreadable;
    for (const QString& line : keywordLines) {
        const QString typed = text::trimBlanks(line);
        const auto parsed = parseKeyExpression(typed);
        if (const auto* reason = std::get_if<QString>(&parsed))
            unreadable.push_back({typed, *reason});
    }
    return unreadable;
}
