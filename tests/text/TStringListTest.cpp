/*
 * Fixes the behaviour of TStringList as a list of lines, as name=value pairs, as delimited text
 * and as the contents of a file. The tests fill a list through one of its entry points and compare
 * the entries in order, mostly by way of entriesOf. Entry indexes count from 0, with -1 for not
 * found, unlike the 1-based text positions used elsewhere.
 */
#include "text/TStringList.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include "support/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(TStringList, SplitsAtEveryKindOfLineBreak) {
    // Only CR followed by LF counts as one break, so "a\n\rb" has an empty line in the middle. A
    // break at the very end closes the last line and does not open another: "a\n" is one entry.
    const struct {
        QString text;
        std::vector<QString> expected;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
    };
    // One list serves every row, so this also shows that setText replaces the earlier entries.
    TStringList list;
    for (const auto& c : cases) {
        list.setText(c.text);
        EXPECT_EQ(entriesOf(list), c.expected) << c.text.toStdString();
    }
}

TEST(TStringList, JoinsWithCrLfAfterEveryLine) {
    TStringList list;
    EXPECT_EQ(list.text(), "");
    list.add("a");
    list.add("");
    EXPECT_EQ(list.text(), "a\r\n\r\n");
}

TEST(TStringList, LooksUpIgnoringCaseOfAllScripts) {
    TStringList list;
    list.add("Alpha");
    list.add("Привет");
    list.add("alpha");
    EXPECT_EQ(list.IndexOf(u"ALPHA"), 0);
    EXPECT_EQ(list.IndexOf(u"пРИВЕТ"), 1);
    EXPECT_EQ(list.IndexOf(u"Alph"), -1);
    EXPECT_EQ(list.IndexOf(u""), -1);
}

TEST(TStringList, NamesAndValues) {
    TStringList list;
    list.add("novalue");
    list.add("Sid=1");
    list.add("x=a=b");
    EXPECT_EQ(list.indexOfName(u"SID"), 1);
    // An entry without an equals sign has no name, so it cannot be found by its own text.
    EXPECT_EQ(list.indexOfName(u"novalue"), -1);
    // The first equals sign divides name from value; later ones belong to the value.
    EXPECT_EQ(list.value(u"x"), "a=b");
    EXPECT_EQ(list.value(u"missing"), "");

    list.setValue(u"sid", "2"); // rewritten in place with the name as given
    list.setValue(u"new", "3");
    EXPECT_EQ(entriesOf(list), (std::vector<QString>{"novalue", "sid=2", "x=a=b", "new=3"}));
    // Setting an empty value removes the entry, and for a name that is absent it adds nothing.
    list.setValue(u"SID", "");
    list.setValue(u"absent", "");
    EXPECT_EQ(entriesOf(list), (std::vector<QString>{"novalue", "x=a=b", "new=3"}));
}

TEST(TStringList, KeepsObjectsWithoutOwningThem) {
    TStringList inner;
    TStringList outer;
    outer.add("a", &inner);
    outer.add("b");
    EXPECT_EQ(outer.objects(0), &inner);
    EXPECT_EQ(outer.objects(1), nullptr);
    outer.clear(); // must not delete inner
    inner.add("still alive");
    EXPECT_EQ(inner.count(), 1);
}

TEST(TStringList, SplitsDelimitedTextWithQuoteRules) {
    // Blanks and control characters separate items too, and those around a delimiter are absorbed:
    // "  a . b" gives two items. Inside quotes the delimiter is plain text and a doubled quote
    // stands for one. A missing closing quote lets the item run to the end, and U+0000 ends the
    // text.
    const struct {
        QString text;
        std::vector<QString> expected;
    } cases[] = {
        {"", {}},
        {"a.b", {"a", "b"}},
        {"  a . b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"a..b", {"a", "", "b"}},
        {".a", {"", "a"}},
        {"a.", {"a", ""}},
        {"\"x.y\".z", {"x.y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"\t\x01 a", {"a"}},
        {QString("a") + QChar(0) + ".b", {"a"}},
    };
    TStringList list;
    for (const auto& c : cases) {
        list.setDelimitedText(c.text, u'.');
        EXPECT_EQ(entriesOf(list), c.expected) << c.text.toStdString();
    }
}

TEST(TStringList, LoadsFilesByByteOrderMark) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto load = [&](const QByteArray& bytes) {
        const QString path = dir.filePath("f.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        TStringList list;
        list.loadFromFile(path);
        return entriesOf(list);
    };
    const std::vector<QString> expected{"/каталог/", " item "};
    EXPECT_EQ(load("\xEF\xBB\xBF" + QString("/каталог/\r\n item \n").toUtf8()), expected);
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    // Writes each code unit low byte first for one file and high byte first for the other: к,
    // U+043A, becomes 3A 04 and 04 3A.
    for (QChar c : QString("/каталог/\r item ")) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    EXPECT_EQ(load(le), expected);
    EXPECT_EQ(load(be), expected);
    // Without a byte-order mark the bytes are read as Windows-1251.
    EXPECT_EQ(load(windows1251().encode(u"/каталог/\n item ")), expected);
    EXPECT_EQ(load(""), std::vector<QString>{});

    TStringList list;
    EXPECT_THROW(list.loadFromFile(dir.filePath("missing.txt")), Failure);
}

} // namespace
