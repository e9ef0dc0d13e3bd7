/*
 * Checks how a page's markup is split into regions and read as visible text, and how single
 * character references are decoded. Fixed pages pin exact text and positions, while random pages
 * are read outwards from every position in them. There the reads bounded by an amount of text or
 * by a reach are held against visibleText over the full stretch, so visibleText is the yardstick
 * and the fixed cases are what pin visibleText itself. Positions count UTF-16 code units, and a
 * stretch's end is exclusive.
 */
#include "scraper/match/HtmlReading.h"

#include <QRandomGenerator>

#include <limits>

#include <gtest/gtest.h>

namespace {

// What a reader sees of a whole page.
QString visible(const QString& page) {
    // Trimming hides blanks at the page's two edges, so the cases say nothing about them; blanks
    // between words still have to match exactly.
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
    // The first "&" stands at 3 and opens the nine units of the emoji reference; the last stands
    // at 12 and opens the ligature's seven.
    const qsizetype emoji = page.indexOf(u'&');
    const qsizetype ligature = page.lastIndexOf(u'&');
    // The stretch [11, 12) holds just the ";" of the emoji reference, yet both halves of the
    // surrogate pair come back.
    EXPECT_EQ(markup.visibleText(ligature - 1, ligature), QString::fromUcs4(U"\U0001F600"));
    // Offset 5 is the "g" of "&fjlig;", so a single unit of the source gives two letters.
    EXPECT_EQ(markup.visibleText(ligature + 5, ligature + 6), "fj");
    EXPECT_EQ(markup.visibleText(emoji, page.size()),
              QString::fromUcs4(U"\U0001F600") + "fj после");
}

TEST(PageMarkup, RegionsAreFoundWhereTheyStand) {
    // Each kind of region is followed by a known offset: "&amp;" fills 10 to 15, the comment 16 to
    // 24, and the script 24 to 42 with both its tags.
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
    // The comment ends at 24, where the script begins: touching regions stay separate, and the
    // plain text between others gets no entry.
    EXPECT_EQ(regions, expected);
    EXPECT_EQ(markup.regionAt(0), nullptr);
    EXPECT_EQ(markup.regionAt(30)->kind, Kind::Script);
    // Position 30 lies in the opening script tag, but the lookup gives the whole script region,
    // and inside() narrows it to the "d" at 32.
    EXPECT_EQ(markup.inside(*markup.regionAt(30)), (std::pair<qsizetype, qsizetype>{32, 33}));
    EXPECT_EQ(markup.inside(*markup.regionAt(17)), (std::pair<qsizetype, qsizetype>{20, 21}));
}

// Pages of words, blanks, tags, references (one of a surrogate pair), comments, scripts and stray
// signs, pieced together at random.
QString randomPage(QRandomGenerator& random) {
    // The lone "<" and "&" matter most: joined to whatever piece follows, they can form markup or
    // stay text, which no single piece shows.
    static const char16_t* const pieces[] = {u"слово",   u"word",       u" ",
                                             u"  \n\t",  u"&nbsp;",     u"&nbsp;&nbsp;",
                                             u"<b>",     u"</b>",       u"<p>",
                                             u"<br>",    u"&amp;",      u"&#x1F600;",
                                             u"&fjlig;", u"<!-- c -->", u"<script>a<b</script>",
                                             u"<",       u"&",          u"\U0001F600"};
    QString page;
    // The upper bound is exclusive, so a page has 1 to 59 pieces and is never empty.
    for (int n = random.bounded(1, 60); n > 0; --n)
        page += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
    return page;
}

// Read outwards from a place, the text is the part of the whole stretch's text next to it: as much
// as asked for, or all of it; within a reach, what lies within it, a region it cuts read whole.
TEST(PageMarkup, TextReadOutwardsIsThePartOfTheStretchNextToThePlace) {
    // A fixed seed repeats the same pages and bounds in every run, so a failure can be reproduced.
    QRandomGenerator random(20261231);
    for (int round = 0; round < 300; ++round) {
        const QString page = randomPage(random);
        const PageMarkup markup(page);
        const qsizetype size = page.size();
        // The end of the page is a place too: nothing follows it, and the whole text precedes it.
        for (qsizetype at = 0; at <= size; ++at) {
            const qsizetype enough = random.bounded(1, 40);
            const std::string where = page.toStdString() + " @" + std::to_string(at);

            const QString whole = markup.visibleText(at, size);
            const PageMarkup::Stretch after = markup.visibleTextAfter(at, enough, size);
            EXPECT_TRUE(whole.startsWith(after.text())) << where;
            // At least 1 is asked for, so the text is empty only if the whole is, and back() below
            // is reached only when some text was left out.
            EXPECT_GE(after.text().size(), std::min(enough, whole.size())) << where;
            // This holds one way only: without "more" the text must be complete, but "more" may be
            // set although just markup remains.
            EXPECT_TRUE(after.more || after.text() == whole) << where;
            // A text that stops early must not end on the first half of a surrogate pair.
            EXPECT_FALSE(after.text().size() < whole.size() &&
                         after.text().back().isHighSurrogate())
                << where;

            const qsizetype reach = random.bounded(1, 30);
            const qsizetype to = std::min(size, at + reach);
            const PageMarkup::Region* cut = to < size ? markup.regionAt(to) : nullptr;
            // A region is cut only if it begins before the limit. For a region [10, 15), a limit
            // of 12 moves the end of reading to 15, while a limit of 10 leaves it at 10.
            const qsizetype readTo = cut && cut->begin < to ? cut->end : to;
            // With the largest possible amount asked for, the reach alone ends the reading.
            const PageMarkup::Stretch near =
                markup.visibleTextAfter(at, std::numeric_limits<qsizetype>::max(), reach);
            EXPECT_EQ(near.text(), markup.visibleText(at, to)) << where;
            // What remains is counted from the end of the cut region, so a region that runs to the
            // end of the page leaves nothing more.
            EXPECT_EQ(near.more, readTo < size) << where;

            // Reading backwards is checked only from places outside regions; the forward checks
            // above also start inside them.
            if (markup.regionAt(at))
                continue;
            const QString wholeBefore = markup.visibleText(0, at);
            const PageMarkup::Stretch before = markup.visibleTextBefore(at, enough, size);
            EXPECT_TRUE(wholeBefore.endsWith(before.text())) << where;
            EXPECT_GE(before.text().size(), std::min(enough, wholeBefore.size())) << where;
            EXPECT_TRUE(before.more || before.text() == wholeBefore) << where;
            // Backwards the cut falls at the front, so the half to guard against is the low
            // surrogate.
            EXPECT_FALSE(before.text().size() < wholeBefore.size() &&
                         before.text().front().isLowSurrogate())
                << where;

            // A region that the reach cuts is read whole.
            const qsizetype farthest = std::max<qsizetype>(0, at - reach);
            const PageMarkup::Region* cutBefore = markup.regionAt(farthest);
            // No comparison is needed here, unlike forwards: a region that starts right at the far
            // edge gives the same position. From 20 with a reach of 8 the edge is 12, and a region
            // [10, 15) moves it to 10.
            const qsizetype from = cutBefore ? cutBefore->begin : farthest;
            const PageMarkup::Stretch nearBefore =
                markup.visibleTextBefore(at, std::numeric_limits<qsizetype>::max(), reach);
            EXPECT_EQ(nearBefore.text(), markup.visibleText(from, at)) << where;
            EXPECT_EQ(nearBefore.more, from > 0) << where;
        }
    }
}

TEST(DecodeReference, LegacyNamesInAttributeValuesOnlyBeforeOtherSigns) {
    const struct {
        QString text;
        bool inAttribute;
        QString decoded; // empty: no reference
        // Counts units of the source, not of the result: "&fjlig;" is 7 long and gives two
        // letters, and "&ampx" is 4 long because the "x" stays text.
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
    // The number 1114112 is one past the last Unicode code point, so it is still a reference, of
    // length 10, but decodes to the replacement character.
    for (const auto& c : cases) {
        QString out;
        qsizetype length = 0;
        const bool found = decodeReference(c.text, 0, out, length, c.inAttribute);
        EXPECT_EQ(found, !c.decoded.isEmpty()) << c.text.toStdString();
        // After a failed decode nothing is expected of the text or the length.
        if (found) {
            EXPECT_EQ(out, c.decoded) << c.text.toStdString();
            EXPECT_EQ(length, c.length) << c.text.toStdString();
        }
    }
}

} // namespace
