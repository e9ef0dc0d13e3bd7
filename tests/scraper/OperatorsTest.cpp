/*
 * Checks keyword lines written with operators: words, phrases, alternatives, minus terms and
 * regular expressions. Most tests go through found(), which scans one page for one line and turns
 * the hits into a string, empty when nothing was found. Others call KeywordScan directly, to see
 * where a hit lies or which keys were given up, or parseKeyExpression, to see why a line cannot be
 * read.
 */
#include "scraper/match/KeyExpression.h"
#include "scraper/match/KeywordScan.h"
#include "text/CaseMapping.h"

#include <gtest/gtest.h>

namespace {

// The keys found on a page, as KeywordScan gives them with operators ("~key" for a minus-only key
// the page mentions), joined by "|".
QString found(const QString& key, const QString& page, bool wordForms = false,
              bool visibleText = false) {
    // The third flag turns the operators on. Each call makes a new scan, so no case depends on an
    // earlier one.
    KeywordScan scan({wordForms, visibleText, true});
    QStringList keys;
    for (const KeywordScan::Hit& hit : scan.hits({key}, page))
        keys << (hit.mention ? "~" : "") + hit.key;
    return keys.join(u'|');
}

TEST(Operators, TermsOnPages) {
    const struct {
        const char* key;
        const char* page;
        bool wordForms;
        bool found;
    } cases[] = {
        // whole words, in any letter case, ё read as е; not inside a longer word
        {"ос", "<p>Поддерживаемые ОС: Linux</p>", false, true},
        {"ос", "<p>кроссплатформенный</p>", false, false},
        {"Linux", "<p>LINUX</p>", false, true},
        {"ёлка", "<p>Елка</p>", false, true},
        {"елка", "<p>ЁЛКА</p>", false, true},
        {"интернет-магазин", "<p>Интернет-магазин</p>", false, true},
        {"магазин", "<p>интернет-магазин</p>", false, false},
        {"д'артаньян", "<p>Д'Артаньян</p>", false, true},
        // word forms, and ! for this form only
        {"исходный код", "<p>исходного кода</p>", false, false},
        {"исходный код", "<p>исходного кода</p>", true, true},
        {"!исходный код", "<p>исходного кода</p>", true, false},
        {"!исходного код", "<p>исходного кода</p>", true, true},
        {"+исходный", "<p>исходный</p>", false, true},
        // phrases: next to each other, in order; * any one word; [] as quotes
        {"\"исходный код\"", "<p>код исходный</p>", false, false},
        {"\"исходный код\"", "<p>исходный, код</p>", false, true},
        {"\"исходный код\"", "<p>исходный открытый код</p>", false, false},
        {"\"исходный * код\"", "<p>исходный открытый код</p>", false, true},
        {"\"исходный * код\"", "<p>исходный код</p>", false, false},
        {"[исходный код]", "<p>исходного кода</p>", true, true},
        {"\"!исходный код\"", "<p>исходного кода</p>", true, false},
        // alternatives, with phrases
        {"(linux | windows)", "<p>Windows</p>", false, true},
        {"(linux | \"mac os\")", "<p>mac os</p>", false, true},
        {"(linux | \"mac os\")", "<p>os mac</p>", false, false},
        {"цена (руб | \"российских рублей\")", "<p>цена 100 российских рублей</p>", false, true},
        // minus words and phrases
        {"код -лицензия", "<p>код</p>", false, true},
        {"код -лицензия", "<p>код и лицензия</p>", false, false},
        {"код -лицензия", "<p>код и лицензии</p>", true, false},
        {"код -!лицензия", "<p>код и лицензии</p>", true, true},
        {"код -\"открытая лицензия\"", "<p>код, лицензия открытая</p>", false, true},
        {"код -\"открытая лицензия\"", "<p>код, открытая лицензия</p>", false, false},
        // regular expressions: Unicode classes, any case unless c
        {"/цена:\\s*\\d+\\s*₽/", "<p>Цена: 1500 ₽</p>", false, true},
        {"/[а-я]+ция/", "<p>ЭПИЛЯЦИЯ</p>", false, true},
        {"/\\p{Cyrillic}{3}\\d/", "<p>abc1 где2</p>", false, true},
        {"/Linux/c", "<p>linux</p>", false, false},
        {"/Linux/c", "<p>Linux</p>", false, true},
        {"/a\\/b/", "<p>a/b</p>", false, true},
        {"код -/лиценз\\w+/", "<p>код, лицензией</p>", false, false},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        // The key comes back with its ASCII letters in lower case, even where matching respects
        // case: "/Linux/c" matches only "Linux" but is reported as "/linux/c".
        EXPECT_EQ(found(key, QString::fromUtf8(c.page), c.wordForms),
                  c.found ? text::lowerAscii(key) : QString())
            << c.key << " on " << c.page << (c.wordForms ? " with word forms" : "");
    }
}

TEST(Operators, MinusOnlyLinesTellWhereThePageMentionsThem) {
    EXPECT_EQ(found("-лицензия -gpl", "<p>только код</p>"), "");
    // One minus term on the page is enough, and the mention names the whole line rather than the
    // term that matched.
    EXPECT_EQ(found("-лицензия -gpl", "<p>под GPL</p>"), "~-лицензия -gpl");
}

// Visible text: words across inline tags join, markup is no text.
TEST(Operators, PhrasesAcrossInlineTagsInVisibleText) {
    // The word "лицензия" stands only in an attribute, so the minus term meets it in the raw page
    // but not in the visible text.
    const QString page = "<p>исходный <b>код</b></p><div title=\"лицензия\">x</div>";
    EXPECT_EQ(found("\"исходный код\"", page, false, true), "\"исходный код\"");
    EXPECT_EQ(found("код -лицензия", page, false, true), "код -лицензия");
    EXPECT_EQ(found("код -лицензия", page, false, false), "");
}

// Where a hit of a line lies: its first positive term's first occurrence.
TEST(Operators, AHitLiesAtTheFirstPositiveTermsFirstOccurrence) {
    KeywordScan scan({false, false, true});
    // The word "код" comes first on the page, at 9, but "цена" at 15 is the first positive term of
    // the line, so the hit lies there; the minus term before it does not count.
    const QString page = "лицензия код и цена, код";
    const std::vector<KeywordScan::Hit> hits = scan.hits({"-gpl цена код"}, page);
    // A fatal check, because the next line reads the first hit.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(page.mid(hits[0].at, hits[0].length), "цена");
    const std::vector<KeywordScan::Hit> phrase = scan.hits({"\"код * цена\""}, page);
    ASSERT_EQ(phrase.size(), 1u);
    // A phrase's hit spans from its first word to its last, with the word that "*" stood for: 10
    // units from 9.
    EXPECT_EQ(page.mid(phrase[0].at, phrase[0].length), "код и цена");
}

TEST(Operators, UnreadableLinesAreNamedAndNeverFound) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"\"исходный код", "нет закрывающей кавычки"},
        {"[исходный код", "нет закрывающей скобки ]"},
        {"(linux | windows", "нет закрывающей скобки )"},
        {"linux)", "лишняя закрывающая скобка )"},
        {"()", "пустая группа"},
        {"(linux | )", "пустая группа"},
        {"\"\"", "пустая фраза \"\""},
        {"\"* *\"", "нет букв: \"* *\""},
        {"linux | windows", "знак | вне скобок"},
        {"код - лицензия", "знак - без слова"},
        {"++", "нет букв: +"},
        {"/цена", "нет закрывающей /"},
        {"/(цена/", "регулярное выражение: missing closing parenthesis (знак 6)"},
        {"/цена/x", "после /…/ может стоять только c"},
    };
    for (const auto& c : cases) {
        // The parser returns either an expression or, as a string, the reason it could not read
        // the line.
        const auto parsed = parseKeyExpression(QString::fromUtf8(c.line));
        // Must be fatal: std::get throws if the other alternative is held.
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.line;
        EXPECT_EQ(std::get<QString>(parsed), QString::fromUtf8(c.reason)) << c.line;
        // The page holds the very words of these lines, so a line that fell back to a plain search
        // would show up as found.
        EXPECT_EQ(found(QString::fromUtf8(c.line), "<p>исходный код linux windows цена</p>"), "")
            << c.line;
    }
}

// A pattern that backtracks without end is given up within its bound and counts as not found.
TEST(Operators, ACatastrophicPatternIsGivenUp) {
    KeywordScan scan({false, false, true});
    // The "!" keeps "$" from matching after the letters, and (a+)+ can split a run of them in
    // exponentially many ways before it fails.
    const QString page = QString(30000, u'a') + u'!';
    // The plain key "a" is not found either: terms match whole words, and the page is one long
    // word.
    EXPECT_TRUE(scan.hits({"/(a+)+$/", "a"}, page).empty());
    // Only the pattern is listed as given up; the plain key was searched to the end and is simply
    // absent.
    EXPECT_EQ(scan.keysGivenUp(), QStringList{"/(a+)+$/"});
}

} // namespace
