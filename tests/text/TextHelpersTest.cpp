/*
 * Tests the helpers of namespace text together with the global position searches PosText, LastPos,
 * LastPosText and LastPosWithin. Tables of small inputs fix the edge cases, with 1-based positions
 * and 0 for not found. The case-insensitive searches, which work without copying the text, are
 * also compared on random pages with plain versions that upper-case copies first. Those reference
 * versions live here and favour simplicity over speed, so a mismatch points at the faster search.
 */
#include "text/CaseMapping.h"
#include "text/Positions.h"
#include "text/TextEdits.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct SearchCase {
    QString sub;
    QString s;
    int expected;
};

TEST(PlainSearch, FindsFirstOccurrenceFromStart) {
    // A start outside the text finds nothing and is not moved inside it. A match must also fit
    // behind the start: "bc" in "abc" is found from 2 but not from 3.
    const struct {
        QString sub, s;
        int start, expected;
    } cases[] = {
        {"b", "abcb", 1, 2}, {"b", "abcb", 3, 4},   {"b", "abcb", 5, 0}, {"", "abc", 1, 0},
        {"a", "", 1, 0},     {"a", "abc", 0, 0},    {"a", "abc", -3, 0}, {"bc", "abc", 3, 0},
        {"bc", "abc", 2, 2}, {"abcd", "abc", 1, 0}, {"A", "abc", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.sub + " in " + c.s).toStdString());
        EXPECT_EQ(text::pos(c.sub, c.s, c.start), c.expected);
    }
}

TEST(PlainSearch, CopyNeverFails) {
    // Out-of-range arguments shrink the result and are no error: (3, 10) on "abcd" gives "cd",
    // while (5, 1) and a negative count give an empty text.
    const struct {
        qsizetype start, count;
        QString expected;
    } cases[] = {
        {1, 2, "ab"}, {0, 2, "ab"}, {-5, 1, "a"}, {3, 10, "cd"},
        {5, 1, ""},   {9, 1, ""},   {2, -1, ""},  {2, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::copyText(u"abcd", c.start, c.count), c.expected)
            << c.start << "," << c.count;
    EXPECT_EQ(text::copyFrom(u"abcd", 3), "cd");
}

TEST(CaseInsensitiveSearch, FoldsAllScriptsButNotOtherwise) {
    // In "<META Content-Type>" the match begins after the six characters of "<META ", hence 7. An
    // empty needle is never found.
    const SearchCase posText[] = {
        {"content-type", "<META Content-Type>", 7},
        {"привет", "Скажи ПРИВЕТ", 7},
        {"ÉTÉ", "un été", 4},
        {"x", "", 0},
        {"", "x", 0},
        {"<script", "<\u017Fcript", 1}, // long s upper-cases to S
        {"zz", "abc", 0},
    };
    for (const auto& c : posText)
        EXPECT_EQ(PosText(c.sub, c.s), c.expected) << c.sub.toStdString();
}

// The searches as first written: both texts upper-cased into copies with Qt's own mapping, then
// searched exactly.
QString upperCopy(QStringView s) {
    // Mapping unit by unit keeps the length, so an index in the copy is also the index in the
    // original.
    QString result;
    for (QChar c : s)
        result += QChar(char16_t(QChar::toUpper(char32_t(c.unicode()))));
    return result;
}

int copyingPosText(QStringView sub, QStringView s) {
    // Without this an empty needle would be found at index 0 and reported as position 1.
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    // Adding 1 turns the index into a position and the -1 of a failed search into 0.
    return int(QStringView(upperCopy(s)).indexOf(upperCopy(sub))) + 1;
}

int copyingLastPosText(QStringView sub, QStringView s) {
    // Only the text before the first U+0000 takes part, as the search under test stops there.
    const qsizetype nul = s.indexOf(QChar(0));
    return LastPos(upperCopy(sub), upperCopy(nul < 0 ? s : s.left(nul)));
}

TEST(CaseInsensitiveSearch, AgreesWithTheCopyingSearchOnGeneratedPages) {
    // The fixed seed produces the same pages on every run, so a failure can be repeated.
    QRandomGenerator random(1412);
    // Cyrillic, Turkish dotless i and dotted I, long s, Kelvin sign, surrogates, U+0000.
    const QString pieces[] = {"content-type",
                              "CONTENT-TYPE",
                              "Content-Type",
                              "charset=",
                              "<meta ",
                              ">",
                              "a",
                              "t",
                              "T",
                              "ѕ",
                              "Кириллица",
                              "\u0131",
                              "\u0130",
                              "\u017F",
                              "\u212A",
                              "k",
                              QString(QChar(0xD83D)) + QChar(0xDE00),
                              QString(QChar(0xDC00)),
                              QString(QChar(0)),
                              "S"};
    // The short needles aim at letters with unusual upper-case forms: "i" must also match U+0131
    // and "s" must match U+017F, while "k" must not match the Kelvin sign, which is its own upper
    // case.
    const QString needles[] = {
        "content-type", "Content-Type", "charset=", "CHARSET=", "<", "i", "I", "s", "k",
        "кИр",          "\u212A"};
    // Pages hold 0 to 39 pieces, so empty pages and ones long enough for a block-wise scan both
    // occur.
    for (int round = 0; round < 5000; ++round) {
        QString page;
        const int count = random.bounded(40);
        for (int k = 0; k < count; ++k)
            page += pieces[random.bounded(int(std::size(pieces)))];
        for (const QString& needle : needles) {
            ASSERT_EQ(PosText(needle, page), copyingPosText(needle, page))
                << needle.toStdString() << " in " << page.toStdString();
            ASSERT_EQ(LastPosText(needle, page), copyingLastPosText(needle, page))
                << needle.toStdString() << " in " << page.toStdString();
        }
    }
}

TEST(LastOccurrence, CountsOverlapsAndStopsAtNul) {
    // Overlapping matches count: "aa" in "aaa" is last found at 2. With U+0000 after "ab", the
    // later a is out of reach and the answer is 1.
    const SearchCase lastPos[] = {
        {"aa", "aaa", 2},
        {"/", "http://h/a/b", 11},
        {"x", "abc", 0},
        {"", "abc", 0},
        {"a", "", 0},
        {"a", QString("ab") + QChar(0) + "a", 1},
        {"a", QString(QChar(0)) + "a", 0},
        {"A", "aaa", 0},
    };
    for (const auto& c : lastPos)
        EXPECT_EQ(LastPos(c.sub, c.s), c.expected)
            << c.sub.toStdString() << " in " << c.s.toStdString();

    // The first header name takes positions 1 to 12 and " a " takes 13 to 15, so the second begins
    // at 16.
    EXPECT_EQ(LastPosText(u"content-TYPE", u"Content-Type a CONTENT-type b"), 16);
    EXPECT_EQ(LastPosText(u"я", QString("ЯЯ") + QChar(0) + "я"), 2);

    // The limit counts the leading units that are searched: 3 covers "a,b" and so only the comma
    // at 2.
    EXPECT_EQ(LastPosWithin(u",", u"a,b,c", 3), 2);
    EXPECT_EQ(LastPosWithin(u",", u"a,b,c", WholeText), 4);
    EXPECT_EQ(LastPosWithin(u",", u"a,b,c", 0), 0);
}

TEST(CaseAndBlanks, AsciiOnlyCasingAndControlTrimming) {
    // Only A to Z change; the Cyrillic letters and É keep their case.
    EXPECT_EQ(text::lowerAscii(u"AbC Привет ÉX"), u"abc Привет Éx");
    EXPECT_EQ(text::upperAscii(u"abc привет éx"), u"ABC привет éX");
    EXPECT_EQ(text::trimBlanks(u"\t\r\n \x01"
                               "abc d\x1f "),
              u"abc d");
    // The no-break space is not a blank here, so it survives at both ends.
    EXPECT_EQ(text::trimBlanks(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");
    EXPECT_EQ(text::trimBlanks(u" \t "), u"");
}

TEST(ReplaceAll, ExactLeftToRightWithoutOverlaps) {
    EXPECT_EQ(text::replaceAll("aaaa", u"aa", u"b"), "bb");
    EXPECT_EQ(text::replaceAll("aaa", u"aa", u"b"), "ba");
    // The last "<A" has no space after it, so it does not match and stays as it is.
    EXPECT_EQ(text::replaceAll("<A <a <A", u"<A ", u"<a "), "<a <a <A");
    EXPECT_EQ(text::replaceAll("abc", u"", u"x"), "abc");
    EXPECT_EQ(text::replaceAll("a=b=c", u"=", u"!!!equals!!!"), "a!!!equals!!!b!!!equals!!!c");
}

TEST(ReplaceLineBreaks, EveryCarriageReturnAndLineFeedOnItsOwn) {
    // CR and LF are replaced separately, so "a\r\nb" with a space gives two spaces. An empty
    // replacement deletes the breaks.
    const struct {
        QString text, replacement, expected;
    } cases[] = {
        {"", " ", ""},
        {"plain", " ", "plain"},
        {"a\r\nb", " ", "a  b"},
        {"\n", " ", " "},
        {"a\n", "", "a"},
        {"\r\ra", "", "a"},
        {"x\ny\rz", "--", "x--y--z"},
        {"ключ\n", "|", "ключ|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::replaceLineBreaks(c.text, c.replacement), c.expected)
            << c.text.toStdString();
}

TEST(CaseInsensitiveEquality, AgreesWithFoldedKey) {
    // Folding works on single units and never changes the length, so "ß" does not equal "SS".
    const struct {
        QString a, b;
        bool same;
    } cases[] = {
        {"Москва", "МОСКВА", true}, {"http://A.b/", "http://a.B/", true},
        {"ß", "SS", false},         {"abc", "abd", false},
        {"ab", "abc", false},       {"Ёлка", "ёЛКА", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::sameText(c.a, c.b), c.same) << c.a.toStdString();
        EXPECT_EQ(text::foldCase(c.a) == text::foldCase(c.b), c.same) << c.a.toStdString();
    }
}

} // namespace
