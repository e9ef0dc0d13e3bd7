/*
 * Pins down the text helpers reached through the StrUtils header, called here without a namespace:
 * searching, copying, trimming, casing, replacing and comparing. Positions count from 1, and 0
 * means not found. The larger tests walk a table of inputs with expected results, and a failing
 * row shows its inputs through the trace or the streamed message. The tests share no state, so
 * their order does not matter.
 */
#include "text/StrUtils.h"

#include <gtest/gtest.h>

namespace {

struct SearchCase {
    QString sub;
    QString s;
    int expected;
};

TEST(PlainSearch, FindsFirstOccurrenceFromStart) {
    // The start is not clamped: 0 and -3 find nothing although "abc" begins with "a". Searching
    // "abcb" from 3 passes over the b at 2 and gives 4.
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
        EXPECT_EQ(pos(c.sub, c.s, c.start), c.expected);
    }
}

TEST(PlainSearch, CopyNeverFails) {
    // Unlike in pos, a start below 1 is moved to 1 and the count is kept, so (-5, 1) gives "a". A
    // count running past the end is cut short.
    const struct {
        qsizetype start, count;
        QString expected;
    } cases[] = {
        {1, 2, "ab"}, {0, 2, "ab"}, {-5, 1, "a"}, {3, 10, "cd"},
        {5, 1, ""},   {9, 1, ""},   {2, -1, ""},  {2, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copyText(u"abcd", c.start, c.count), c.expected) << c.start << "," << c.count;
    EXPECT_EQ(copyFrom(u"abcd", 3), "cd");
}

TEST(CaseInsensitiveSearch, FoldsAllScriptsButNotOtherwise) {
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

TEST(LastOccurrence, CountsOverlapsAndStopsAtNul) {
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

    EXPECT_EQ(LastPosText(u"content-TYPE", u"Content-Type a CONTENT-type b"), 16);
    EXPECT_EQ(LastPosText(u"я", QString("ЯЯ") + QChar(0) + "я"), 2);

    // The commas stand at 2 and 4, so a limit of 3 hides the second one and a limit of 0 leaves
    // nothing to search.
    EXPECT_EQ(LastPosWithin(u",", u"a,b,c", 3), 2);
    EXPECT_EQ(LastPosWithin(u",", u"a,b,c", WholeText), 4);
    EXPECT_EQ(LastPosWithin(u",", u"a,b,c", 0), 0);
}

TEST(CaseAndBlanks, AsciiOnlyCasingAndControlTrimming) {
    EXPECT_EQ(lowerAscii(u"AbC Привет ÉX"), u"abc Привет Éx");
    EXPECT_EQ(upperAscii(u"abc привет éx"), u"ABC привет éX");
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x01 escape.
    EXPECT_EQ(trimBlanks(u"\t\r\n \x01"
                         "abc d\x1f "),
              u"abc d");
    EXPECT_EQ(trimBlanks(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");
    EXPECT_EQ(trimBlanks(u" \t "), u"");
}

TEST(ReplaceAll, ExactLeftToRightWithoutOverlaps) {
    EXPECT_EQ(replaceAll("aaaa", u"aa", u"b"), "bb");
    EXPECT_EQ(replaceAll("aaa", u"aa", u"b"), "ba");
    EXPECT_EQ(replaceAll("<A <a <A", u"<A ", u"<a "), "<a <a <A");
    EXPECT_EQ(replaceAll("abc", u"", u"x"), "abc");
    EXPECT_EQ(replaceAll("a=b=c", u"=", u"!!!equals!!!"), "a!!!equals!!!b!!!equals!!!c");
}

TEST(CaseInsensitiveEquality, AgreesWithFoldedKey) {
    const struct {
        QString a, b;
        bool same;
    } cases[] = {
        {"Москва", "МОСКВА", true}, {"http://A.b/", "http://a.B/", true},
        {"ß", "SS", false},         {"abc", "abd", false},
        {"ab", "abc", false},       {"Ёлка", "ёЛКА", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameText(c.a, c.b), c.same) << c.a.toStdString();
        // Keys from foldCase must be equal exactly when sameText says so, or a lookup by key would
        // disagree with a direct comparison.
        EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.same) << c.a.toStdString();
    }
}

} // namespace
