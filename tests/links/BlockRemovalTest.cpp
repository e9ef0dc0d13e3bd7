/*
 * Checks the removal of script, object and comment blocks from a page. The reference procedure
 * deletes one block at a time and searches again from the start; the tested function has to give
 * the same text on fixed examples and on random ones. Long repetitive pages then make sure that
 * its work does not grow with the square of the length.
 */
#include "links/BlockRemoval.h"
#include "text/Positions.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Block removal as plainly described: search again from the start after every deletion.
QString literalRemoveBlocks(QString text, const QString& opening, const QString& closing) {
    const int l = int(closing.size());
    for (int s; (s = PosText(opening, text)) > 0;) {
        // This is the first closing mark in the whole text, not the first one after s. A stray
        // mark in front therefore makes every later opening count as unclosed.
        const int e = PosText(closing, text);
        // The last character of the closing mark stays. In "a<script>x</script>b" s is 2, e is 11
        // and l is 9, so 17 characters go and "a>b" remains. An unclosed opening loses l - 2
        // characters: all seven of "<script", but only the "<" of "<!--".
        if (e >= s)
            text.remove(s - 1, e + l - 1 - s);
        else
            text.remove(s - 1, l - 2);
    }
    return text;
}

QString literalStrip(const QString& text) {
    // The order matters, since each pass works on what the one before has left.
    QString stripped = literalRemoveBlocks(text, "<script", "</script>");
    stripped = literalRemoveBlocks(stripped, "<object", "</object>");
    return literalRemoveBlocks(stripped, "<!--", "-->");
}

TEST(RemoveBlocks, Examples) {
    // A deletion can join its two sides into a new opening mark: "<scr<scriptipt>" becomes
    // "<script>" and then ">". The literal procedure is held to the same table, so that the random
    // test can rely on it.
    const struct {
        QString text, expected;
    } cases[] = {
        {"a<script>x</script>b", "a>b"},
        {"a<SCRIPT src=x></Script>b", "a>b"},
        {"a<script>x", "a>x"},
        {"a<scripts>x", "as>x"},
        {"<!-- c -->x", ">x"},
        {"a<!--b", "a!--b"},
        {"-->a<!--b-->", "-->a!--b-->"},
        {"<!-->", ">"},
        {"<<!--", "!--"},
        {"<scr<scriptipt>", ">"},
        {"<script a<script b</script>c</script>", ">c</script>"},
        {"</script<script>x</script>y<script>z</script>", "</script>y>z</script>"},
        {"<object data=1><a href=/x>x</a></object>after", ">after"},
        {"<script>1</script><!-- 2 --><object>3</object>", ">>>"},
        {"no blocks", "no blocks"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(removeScriptObjectCommentBlocks(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(literalStrip(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(RemoveBlocks, SinglePassAgreesWithLiteralProcedureOnGeneratedTexts) {
    // The split marks let deletions create new ones. U+017F, the long s, has S as its upper case,
    // so it shows whether both sides ignore case in the same way.
    const QString pieces[] = {
        "<script", "</script>", "<object", "</object>", "<!--", "-->",   "<",    ">",
        "-",       "/",         "!",       "<scr",      "ipt",  "</scr", "ipt>", "<!-",
        "->",      "<obj",      "ect",     "s",         "S",    "c",     "R",    "i",
        "P",       "t",         "o",       "B",         "j",    "e",     "x",    "\u017F"};
    QRandomGenerator rng(1215);
    for (int i = 0; i < 30000; ++i) {
        QString text;
        const int count = rng.bounded(30);
        for (int k = 0; k < count; ++k)
            text += pieces[rng.bounded(int(std::size(pieces)))];
        ASSERT_EQ(removeScriptObjectCommentBlocks(text), literalStrip(text)) << text.toStdString();
    }
}

TEST(RemoveBlocks, PathologicalPagesStayLinear) {
    // Quadratic work on these would take minutes; linear work takes milliseconds.
    const QString strayClose = "-->" + QString("<!--x").repeated(200000);
    EXPECT_EQ(removeScriptObjectCommentBlocks(strayClose),
              "-->" + QString("!--x").repeated(200000));
    // No closing mark exists here, so looking for one to the end of the page at each opening would
    // already be quadratic.
    const QString unclosed = QString("<script>a").repeated(200000);
    EXPECT_EQ(removeScriptObjectCommentBlocks(unclosed), QString(">a").repeated(200000));
    const QString blocks = QString("<script>s</script><!--c-->t").repeated(100000);
    EXPECT_EQ(removeScriptObjectCommentBlocks(blocks), QString(">>t").repeated(100000));
}

} // namespace
