#include "scraper/match/HtmlReading.h"

#include <gtest/gtest.h>

namespace {

// What a reader sees of a whole page.
QString visible(const QString& page) {
    return PageMarkup(page).visibleText(0, page.size()).trimmed();
}

TEST(PageMarkup, TheReaderSeesTheTextOnly) {
    const struct {
        const char* name;
        QString page;
        QString text;
    } cases[] = {
        {"indented markup folds to single blanks",
         "<ul>\n    <li>\n        один\n    </li>\n    <li>два</li>\n</ul>", "один два"},
        {"inline tags join, other tags part", "<p>лазер<b>ная</b></p><p>эпиляция<br>воском</p>",
         "лазерная эпиляция воском"},
        {"scripts, styles, comments and templates are no text",
         "<style>p { color: red }</style>до<script>var x = '<p>не текст</p>';</script>"
         "<!-- <p>и это</p> --><template><p>шаблон</p></template>после",
         "до после"},
        {"attribute values are no text, a quoted \">\" included",
         "<a title=\"a > b\" href='/x'>ссылка</a> <img alt=\"картинка\">", "ссылка"},
        {"a \"<\" that opens no tag is text", "a < b, 3<4, <-стрелка", "a < b, 3<4, <-стрелка"},
        {"bogus comments and the doctype are markup", "<!DOCTYPE html><?xml x?>текст", "текст"},
        {"references decoded",
         "&darr;&nbsp;&#x44F;&#1103;&amp без&copy2024 &nosuchname; &notit; &#0;&#x80;",
         "↓ яя& "
         "без©2024 &nosuchname; ¬it; \uFFFD€"},
        {"script and style names must end there", "<scripts>текст</scripts><styles>и</styles>",
         "текст и"},
        {"an unclosed comment or block runs to the end", "до<!-- и всё", "до"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visible(c.page), c.text) << c.name;
}

// A stretch that begins inside a reference reads the whole of it, however many code units it
// stands for and however little of it lies in the stretch.
TEST(PageMarkup, AStretchReadsAReferenceItBeginsInWhole) {
    const QString page = "до &#x1F600;&fjlig; после";
    const PageMarkup markup(page);
    const qsizetype emoji = page.indexOf(u'&');
    const qsizetype ligature = page.lastIndexOf(u'&');
    EXPECT_EQ(markup.visibleText(ligature - 1, ligature), QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(markup.visibleText(ligature + 5, ligature + 6), "fj");
    EXPECT_EQ(markup.visibleText(emoji, page.size()),
              QString::fromUcs4(U"\U0001F600") + "fj после");
}

TEST(PageMarkup, RegionsAreFoundWhereTheyStand) {
    const QString page = "a<b>b</b> &amp; <!--c--><script>d</script>e";
    const PageMarkup markup(page);
    using Kind = PageMarkup::Kind;
    std::vector<std::tuple<qsizetype, qsizetype, Kind>> regions;
    for (const auto& region : markup.regions())
        regions.emplace_back(region.begin, region.end, region.kind);
    const std::vector<std::tuple<qsizetype, qsizetype, Kind>> expected = {{1, 4, Kind::InlineTag},
                                                                          {5, 9, Kind::InlineTag},
                                                                          {10, 15, Kind::Reference},
                                                                          {16, 24, Kind::Comment},
                                                                          {24, 42, Kind::Script}};
    EXPECT_EQ(regions, expected);
    EXPECT_EQ(markup.regionAt(0), nullptr);
    EXPECT_EQ(markup.regionAt(30)->kind, Kind::Script);
    EXPECT_EQ(markup.inside(*markup.regionAt(30)), (std::pair<qsizetype, qsizetype>{32, 33}));
    EXPECT_EQ(markup.inside(*markup.regionAt(17)), (std::pair<qsizetype, qsizetype>{20, 21}));
}

TEST(DecodeReference, LegacyNamesInAttributeValuesOnlyBeforeOtherSigns) {
    const struct {
        QString text;
        bool inAttribute;
        QString decoded; // empty: no reference
        qsizetype length;
    } cases[] = {
        {"&amp;x", false, "&", 5},
        {"&ampx", false, "&", 4},
        {"&ampx", true, "", 0},
        {"&amp=1", true, "", 0},
        {"&amp 1", true, "&", 4},
        {"&amp;x", true, "&", 5},
        {"&#x44f", false, "я", 6},
        {"&#xZ", false, "", 0},
        {"&#", false, "", 0},
        {"&;", false, "", 0},
        {"&fjlig;", false, "fj", 7},
        {"&xyz;", false, "", 0},
        {"&#1114112;", false, "\uFFFD", 10},
    };
    for (const auto& c : cases) {
        QString out;
        qsizetype length = 0;
        const bool found = decodeReference(c.text, 0, out, length, c.inAttribute);
        EXPECT_EQ(found, !c.decoded.isEmpty()) << c.text.toStdString();
        if (found) {
            EXPECT_EQ(out, c.decoded) << c.text.toStdString();
            EXPECT_EQ(length, c.length) << c.text.toStdString();
        }
    }
}

} // namespace
