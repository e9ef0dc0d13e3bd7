/*
 * Checks which parts of a page count as text a visitor sees, and that a keyword scan limited to
 * that text finds the right keys. The first test takes each page through PageMarkup and
 * VisibleText and compares the whole resulting string. The other two go through visibleHits, which
 * scans a PageText and then cuts the words around each hit out of the same page's markup, so they
 * also check that hits point to the right place there.
 */
#include "scraper/match/VisibleText.h"
#include "scraper/match/HitContext.h"
#include "scraper/match/KeywordScan.h"

#include <gtest/gtest.h>

namespace {

// The keys a scan of the visible text finds in page, with the words around each.
QStringList visibleHits(const QString& page, const QStringList& keys, bool wordForms = false) {
    KeywordScan scan({.wordForms = wordForms, .visibleText = true});
    PageText text(page);
    QStringList found;
    // The hit's position and length are used on the markup, not on the extracted text, so one
    // PageText has to serve both the scan and the excerpt.
    for (const KeywordScan::Hit& hit : scan.hits(keys, text))
        found << hit.key + " | " + hitContext(text.markup(), hit.at, hit.length);
    return found;
}

// The strings are compared exactly, blanks included. The end of a block leaves one blank, so
// "<p>текст</p>" gives "текст " with a blank at its end, while a hidden span inside a word leaves
// nothing and "клю" and "ч" meet as "ключ".
TEST(VisibleText, OnlyWhatAVisitorSeesIsText) {
    const struct {
        const char* name;
        QString page;
        QString text;
    } cases[] = {
        {"tags part words, inline tags join them, white space folds",
         "<p>Салон <b>кра</b>соты</p>\n\n   <div>эпиляция\r\n  воском</div>",
         "Салон красоты эпиляция воском "},
        {"attribute values, tag names and attribute names are no text",
         "<img alt=\"ключ\" src=\"ключ.png\"><a href=\"/ключ\" title='ключ'>ссылка</a><div "
         "data-ключ=1>x</div>",
         "ссылка x "},
        {"scripts, styles, comments and templates are no text",
         "<script>var ключ;</script><style>.ключ{}</style><!-- ключ --><template>ключ</template>"
         "<p>текст</p>",
         "текст "},
        {"blocks with attributes are no text either",
         "<script type=\"text/javascript\">var ключ;</script><style media=\"screen\">.ключ{}"
         "</style><template id=\"t\">ключ</template><p>текст</p>",
         "текст "},
        {"a single tab or line break is a blank", "<p>эпиляция\nвоском и\tшугаринг</p>",
         "эпиляция воском и шугаринг "},
        {"the legacy references without \";\"", "a &lt b &gt c &amp d", "a < b > c & d"},
        {"references decoded, a no-break space a blank",
         "цена&nbsp;&mdash;&nbsp;100&#8381; &amp; кл&#1102;ч&#x447;",
         "цена — 100₽ & ключч"},
        {"the hidden attribute hides the element and what it holds, nested ones included",
         "до<div hidden><div>ключ</div><span>ключ</span></div>после", "до после"},
        {"an inline display:none in any case and spacing, !important or not",
         "до<p style=\"color: red; DISPLAY : None !important\">ключ</p><span "
         "style='display:none'>ключ</span>после<p style=\"display:block\">видно</p>",
         "до после видно "},
        {"a hidden inline element inside a word joins its halves", "клю<span hidden>xx</span>ч",
         "ключ"},
        {"a paragraph without its end tag ends at the next one", "<p hidden>скрыто<p>видно",
         "видно"},
        {"a hidden element without content hides nothing after it",
         "<input hidden value=\"ключ\">видно<br hidden>ещё<div hidden />и это", "видно ещё и это"},
        {"hidden never closed: to the page's end", "видно<div hidden>скрыто<div>скрыто</div>",
         "видно "},
    };
    for (const auto& c : cases) {
        // A named local, so that the markup outlives the VisibleText built from it until the
        // comparison is done.
        const PageMarkup markup(c.page);
        EXPECT_EQ(VisibleText(markup).text().toString(), c.text) << c.name;
    }
}

TEST(VisibleText, KeysAreFoundInTheVisibleTextAndShownWhereThePageHasThem) {
    // Four of the keys stand only where no visitor sees them: in a meta tag, an alt text, a hidden
    // div and a comment. "эпиляция" stands in a script too, but its one expected hit is the word
    // that the b element splits.
    const QString page =
        "<html><head><title>Салон</title><meta name=\"keywords\" content=\"депиляция\">"
        "<script>var эпиляция = 1;</script></head><body>"
        "<img alt=\"шугаринг\"><div hidden>воск</div><!-- скидка -->"
        "<p>Лазерная <b>ЭПИЛ</b>яция&nbsp;лица и\n   тела</p></body></html>";
    // The long key matches across the no-break space and across the line break with its indent,
    // since each is read as one blank. The hits are expected in the order of the keys, so "салон"
    // comes last although the title comes first in the page.
    EXPECT_EQ(visibleHits(page, {"депиляция", "эпиляция", "шугаринг", "воск", "скидка",
                                 "эпиляция лица и тела", "салон"}),
              QStringList({"эпиляция | Салон воск Лазерная [[ЭПИЛяция]] лица и тела",
                           "эпиляция лица и тела | Салон воск Лазерная [[ЭПИЛяция лица и тела]]",
                           "салон | [[Салон]] воск Лазерная ЭПИЛяция лица и тела"}));
    // The words around a hit are those of the page as it always shows them; the page read whole
    // finds the keys in the markup too.
    KeywordScan everything;
    EXPECT_EQ(everything.hits({"депиляция", "шугаринг", "воск", "скидка"}, page).size(), 4u);
}

TEST(VisibleText, WordFormsReadTheVisibleTextToo) {
    // Three forms of the key, of which only "ключом" is in view.
    const QString page = "<p title=\"ключами\">замок</p><div hidden>ключу</div><p>под ключом</p>";
    EXPECT_EQ(visibleHits(page, {"ключи"}, true),
              QStringList({"ключи | замок ключу под [[ключом]]"}));
    // With the visible form gone, the forms in the attribute and in the hidden div must give no
    // hit at all.
    EXPECT_EQ(visibleHits("<p title=\"ключами\">замок</p><div hidden>ключу</div>", {"ключи"}, true),
              QStringList());
}

} // namespace
