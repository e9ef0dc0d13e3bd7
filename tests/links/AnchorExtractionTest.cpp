/*
 * Checks how link targets are pulled out of the anchors of a page and how HTML character
 * references are decoded. Tables pin the accepted and dropped forms, and a slow procedure that
 * copies each anchor serves as a second opinion on random pages. A last page with many anchors
 * that share one end guards the cost of the scan. The extract helper turns the filled list into a
 * vector, so that results can be compared as a whole.
 */
#include "links/AnchorExtraction.h"
#include "text/Positions.h"
#include "text/TextEdits.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

std::vector<QString> extract(const QString& page, const QString& base = "http://h/") {
    TStringList list;
    // ExtractLinks has to replace what the list holds; if it only appended, this entry would show
    // up in every comparison.
    list.add("left over from an earlier call");
    ExtractLinks(page, base, list);
    std::vector<QString> result;
    for (int i = 0; i < list.count(); ++i)
        result.push_back(list[i]);
    return result;
}

// The anchor scan as plainly written: copy each anchor's text and search inside the copy.
std::vector<QString> literalExtract(const QString& page, const QString& base) {
    // Only all-capital forms are folded to lower case. A mixed spelling such as " Href" is left
    // alone and therefore not found later.
    QString text = text::replaceAll(page, u"<A ", u"<a ");
    text = text::replaceAll(text, u"</A", u"</a");
    text = text::replaceAll(text, u" HREF", u" href");
    const LinkBase linkBase = deriveLinkBase(base);
    std::vector<QString> result;
    // Positions count from 1, and 0 means not found.
    int searchFrom = 1;
    for (int s; (s = text::pos(u"<a ", text, searchFrom)) > 0;) {
        // The next search starts just inside this anchor and not behind its end, so an anchor
        // opened within an unclosed one gets its own turn.
        searchFrom = s + 1;
        const int e = text::pos(u"</a", text, s + 1);
        if (e == 0)
            continue;
        // Takes the anchor through "</a" and one character more, normally the ">". In "<a
        // href=c.htm>c</a>" s is 1 and e is 16, so 19 characters are copied. When the page ends
        // right after "</a", the copy is simply one shorter.
        const QString anchor = text::copyText(text, s, e + 3 - s + 1);
        const int h = text::pos(u" href", anchor);
        if (h == 0)
            continue;
        int v = h + 5;
        if (text::copyText(anchor, v, 1) == "=") {
            ++v;
        } else {
            const int eq = text::pos(u"=", anchor, v);
            if (eq == 0)
                continue;
            v = eq + 1;
        }
        // Only one blank is skipped. With two, v stands on the second, the unquoted branch finds a
        // blank at v itself, and the value comes out empty.
        if (text::copyText(anchor, v, 1) == " ")
            ++v;
        const QString first = text::copyText(anchor, v, 1);
        QString value;
        if (first == "\"" || first == "'") {
            // The closing quote is sought inside the copied anchor only. If it is not there, the
            // value stays empty and the anchor yields nothing.
            const int q = text::pos(first, anchor, v + 1);
            if (q > 0)
                value = text::copyText(anchor, v + 1, q - v - 1);
        } else {
            // An unquoted value ends at the first blank or ">". In "<a href=c.htm>c</a>" v is 9
            // and gt is 14, which gives the five characters "c.htm". Without any ">" the value
            // stays empty, even if a blank follows.
            const int sp = text::pos(u" ", anchor, v);
            const int gt = text::pos(u">", anchor, v);
            if (sp > 0 && sp < gt)
                value = text::copyText(anchor, v, sp - v);
            else if (gt > 0)
                value = text::copyText(anchor, v, gt - v);
        }
        // This helper is called and not rewritten here, so the comparison tests the scan alone;
        // the rules for values are pinned by the table in AnchorsOfAPage.
        const QString target = acceptAnchorValue(value, linkBase);
        if (!target.isEmpty())
            result.push_back(target);
    }
    return result;
}

TEST(ExtractLinks, AnchorsOfAPage) {
    const struct {
        QString page;
        std::vector<QString> expected;
    } cases[] = {
        {"no anchors here", {}},
        {"<a href=\"/a.html\">a</a>", {"http://h/a.html"}},
        {"<A HREF='b.php'>b</A>", {"http://h/b.php"}},
        {"<a href=c.htm>c</a>", {"http://h/c.htm"}},
        {"<a href=/x class=y>x</a>", {"http://h/x"}},
        {"<a Href=\"/a\">a</a>", {}},
        {"<a\thref=\"/a\">a</a>", {}},
        {"<a href=  \"/a\">a</a>", {}},
        {"<a href = \"/spaced\">a</a>", {"http://h/spaced"}},
        {"<a href=\"MAILTO:x@h\">m</a><a href=\"JavaScript:go()\">j</a>", {}},
        {"<a href=\" mailto:x@h\">m</a>", {"http://h/mailto:x@h"}},
        {"<a href=\"tel:1\">t</a><a href=\"ftp://h/f\">f</a><a href=\"skype:x\">s</a>", {}},
        {"<a href=\"./p.html\">p</a><a href=\"../p.html\">q</a><a href=\".hidden\">r</a>",
         {"http://h/p.html", "../p.html", ".hidden"}},
        {"<a href=\"?page=2\">2</a><a href=\"#top\">t</a>", {"http://h/?page=2", "http://h/#top"}},
        {"<a href=\"/a?x=1&amp;y=2\">a</a>", {"http://h/a?x=1&y=2"}},
        {"<a href=\" \">a</a><a href=\"\r\n\">b</a><a href=\"\">c</a>", {}},
        {"<a href=\"/d.html\">1</a><a href=\"/d.html\">2</a>",
         {"http://h/d.html", "http://h/d.html"}},
        {"<a href=\"/never-closed.html\">x", {}},
        {"<a hreflang=\"en\" href=\"/x\">x</a>", {"http://h/en"}},
        {"<a class=x>one <a href=\"/2\">two</a>", {"http://h/2", "http://h/2"}},
        {"<a href=\"/1\">one <a href=\"/2\">two</a>", {"http://h/1", "http://h/2"}},
        {"<a href=\"HTTP://h/caps\">c</a>", {"http://h/HTTP://h/caps"}},
        {"<a href=\"https://other.test/x\">o</a>", {"https://other.test/x"}},
        {"<a href=\"/a\r\nb\">x</a>", {"http://h/ab"}},
        {"<a href=\"/unterminated>x</a>", {}},
        {"<a href=/unquoted", {}},
        {"<a href=\"/tail\"></a", {"http://h/tail"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract(c.page), c.expected) << c.page.toStdString();
}

TEST(ExtractLinks, BaseGivesRootAndDir) {
    EXPECT_EQ(extract("<a href=\"/r\">r</a><a href=\"d\">d</a>", "http://h/dir/page"),
              (std::vector<QString>{"http://h/r", "http://h/dir/d"}));
    // A base without any slash yields no root and no directory.
    const LinkBase noSlash = deriveLinkBase(u"nohost");
    EXPECT_EQ(noSlash.root, "");
    EXPECT_EQ(noSlash.dir, "");
}

TEST(ExtractLinks, ScanAgreesWithLiteralProcedureOnGeneratedPages) {
    // Whole tags, halves of tags and stray quotes are mixed, so that broken anchors turn up often.
    const QString pieces[] = {
        "<a ",      "<A ",        "</a>",    "</A",   "</a",     " href",       " HREF",
        "hreflang", "=",          "=\"",     "\"",    "'",       " ",           "  ",
        ">",        "x",          "/p.html", "&amp;", "&#1040;", "\r\n",        "Href",
        "mailto:",  "./",         "../",     "?q=1",  "#f",      "<a href=\"/", "<a href='",
        "<a href=", "http://h/a", "\t"};
    // The fixed seed makes a failing page come back on every run.
    QRandomGenerator rng(42);
    for (int i = 0; i < 20000; ++i) {
        QString page;
        const int count = rng.bounded(40);
        for (int k = 0; k < count; ++k)
            page += pieces[rng.bounded(int(std::size(pieces)))];
        ASSERT_EQ(extract(page), literalExtract(page, "http://h/")) << page.toStdString();
    }
}

TEST(ExtractLinks, ManyAnchorsSharingOneLongValueStayCheap) {
    // Every "<a " reaches the one far "</a" and the one href: each gets the same long target.
    const QString longValue(200000, u'v');
    // The blank of the last "<a " joins "href" to form the " href" that all the anchors find.
    // Separate copies of the target would take about 8 GB (20,000 times 200,000 two-byte units),
    // so the results have to share their text, as QString copies do.
    const QString page = QString("<a ").repeated(20000) + "href=\"/" + longValue + "\"></a>";
    const std::vector<QString> links = extract(page);
    ASSERT_EQ(links.size(), 20000u);
    EXPECT_EQ(links.back(), "http://h/" + longValue);
}

// A numeric reference keeps the low 16 bits of its number: 65536 becomes U+0000 and 99999999999
// becomes U+E7FF. Names are matched in lower case and need their semicolon, otherwise the text
// stays as written. A lone "&" at the end is dropped.
TEST(DecodeHtmlEntities, References) {
    const struct {
        QString text, expected;
    } cases[] = {
        {"&lt;b&gt;", "<b>"},
        {"&amp;&quot;&laquo;&raquo;&nbsp;", "&\"\u00AB\u00BB "},
        {"&#1040;", "\u0410"},
        {"&#65536;", QString(QChar(0))},
        {"&#65;x", "Ax"},
        {"&#65x", "A"},
        {"&#65", "A"},
        {"&#6#5;", "\x06"},
        {"&#;", QString(QChar(0))},
        {"&#x41;", QString(QChar(0)) + "41;"},
        {"&#99999999999;", QString(QChar(char16_t(99999999999ULL & 0xFFFF)))},
        {"a&", "a"},
        {"&nbsp", "&nbsp"},
        {"&AMP;", "&AMP;"},
        {"&copy;", "&copy;"},
        {"&&amp;", "&&amp;"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHtmlEntities(c.text), c.expected) << c.text.toStdString();
}

} // namespace
