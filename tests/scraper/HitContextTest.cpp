/*
 * Checks the excerpt shown around a found key: the hit in double square brackets among the words a
 * reader would see, or, when it lies inside markup, a label naming the place. contextOf() finds
 * the key in the raw page and passes that raw position on, so hitContext() must work out from the
 * markup around it what kind of place it is. The first table covers the kinds of place and the
 * decoding. The later tests cover length, page edges, long runs of blanks and unusual UTF-16
 * units.
 */
#include "scraper/match/HitContext.h"
#include "text/Positions.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The context of the first occurrence of key in page, found as the scan finds it.
QString contextOf(const QString& page, const QString& key) {
    // PosText counts from 1 and gives 0 for no match, while hitContext counts from 0, hence the
    // subtraction below. The search ignores case, so a lower-case key finds "КЛЮЧ".
    const int position = PosText(key, page);
    EXPECT_GT(position, 0) << key.toStdString();
    return hitContext(PageMarkup(page), position - 1, key.size());
}

// In the indented list each item shrinks to "пункт" and a blank, six characters. Thirteen of them
// make 78, and a fourteenth would pass eighty, so thirteen are expected on each side. A known
// legacy reference is decoded even as the beginning of a longer name, so "&notit;" becomes "¬it;",
// while "&nosuchname;" stays as written. In the row with the quoted ">", the first hit is the one
// in the title, so the attribute is shown and not the later text.
TEST(HitContext, WordsAroundAsTheReaderSeesThem) {
    const struct {
        const char* name;
        QString page;
        QString key;
        QString context;
    } cases[] = {
        {"tags removed, inline ones join words, block ones part them",
         "<p>Салон <b>красоты</b>:</p><p>эпиляция   воском\r\nи <i>шоколадом</i></p>", "эпиляция",
         "Салон красоты: [[эпиляция]] воском и шоколадом"},
        {"references decoded", "<p>Цена&nbsp;&mdash; 100&#8381; &amp; &laquo;скидка&raquo;</p>",
         "скидка", "Цена — 100₽ & «[[скидка]]»"},
        {"every reference of the list, numeric ones, legacy names without \";\", unknown names",
         "<p>Alt+&darr; История &uarr;&rarr;&larr; &oelig;&Uuml;&alpha;&hearts; &#x44F;&#1103; "
         "&amp без точки с запятой, &copy2024, &nosuchname; и &notit; ключ</p>",
         "ключ",
         "Alt+↓ История ↑→← œÜα♥ яя & без точки с запятой, ©2024, &nosuchname; и ¬it; [[ключ]]"},
        {"the key as the page writes it", "<h1>ЭПИЛЯЦИЯ воском</h1>", "эпиляция",
         "[[ЭПИЛЯЦИЯ]] воском"},
        {"indented markup: the reach counts what the reader sees",
         "<ul>\n" + QString("        <li>\n            пункт\n        </li>\n").repeated(20) +
             "        <li>ключ</li>\n" +
             QString("        <li>\n            пункт\n        </li>\n").repeated(20) + "</ul>",
         "ключ",
         "…" + QString("пункт ").repeated(13) + "[[ключ]]" + QString(" пункт").repeated(13) + "…"},
        {"scripts and styles between words are no words",
         "<title>Справка</title><style>body { background-repeat: no-repeat }</style>"
         "<p>Эта страница</p><script>document.getElementById('searchbox').style.display = "
         "'block';</script><p>Исходный текст</p>",
         "страница", "Справка Эта [[страница]] Исходный текст"},
        {"a comment ending beside the hit leaves nothing of itself",
         "<p>Back to Top<!-- конец меню --></p>Version ключ 2.0", "ключ",
         "Back to Top Version [[ключ]] 2.0"},
        {"a hit at the page's start and end", "ключ", "ключ", "[[ключ]]"},
        {"inside a link's address: the attribute, named",
         "<p>Наши услуги: <a href=\"/epilyaciya-voskom.html\" class=\"menu\">здесь</a></p>",
         "voskom", "в атрибуте href: /epilyaciya-[[voskom]].html"},
        {"inside an attribute, its references decoded",
         "<img alt=\"Лазерная эпиляция &amp; уход\" src=\"x.png\"> текст", "лазерная",
         "в атрибуте alt: [[Лазерная]] эпиляция & уход"},
        {"inside a tag, not in an attribute value", "<div data-ключ=\"1\">текст</div>", "ключ",
         "в теге: <div data-[[ключ]]=\"1\">"},
        {"inside a comment", "<p>текст</p><!-- старая эпиляция --><p>ещё</p>", "эпиляция",
         "в комментарии: старая [[эпиляция]]"},
        {"inside a script", "<p>Меню</p><script>var услуга = 'эпиляция';</script>", "эпиляция",
         "в скрипте: var услуга = '[[эпиляция]]';"},
        {"inside a style", "<style>.эпиляция { color: red }</style><p>текст</p>", "эпиляция",
         "в стиле: .[[эпиляция]] { color: red }"},
        {"a quoted \">\" does not end a tag", "<a title=\"a > b ключ\">ссылка</a> ключ", "ключ",
         "в атрибуте title: a > b [[ключ]]"},
        {"a \"<\" that opens no tag is text", "<p>если a < b, то ключ</p>", "ключ",
         "если a < b, то [[ключ]]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contextOf(c.page, c.key), c.context) << c.name;
}

TEST(HitContext, LongTextIsCutAtWordBoundariesAboutEightyCharactersAway) {
    QString words;
    // Sixty words on each side run far past the reach, so both sides have to be cut.
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("слово%1 ").arg(i);
    const QString page = "<p>" + words + "КЛЮЧ " + words + "</p>";
    const QString context = contextOf(page, "ключ");
    ASSERT_TRUE(context.startsWith("…слово")) << context.toStdString();
    ASSERT_TRUE(context.endsWith("…")) << context.toStdString();
    const qsizetype mark = context.indexOf("[[КЛЮЧ]]");
    ASSERT_GT(mark, 0);
    // One is subtracted for the "…" at the start, which does not count towards the reach.
    EXPECT_LE(mark - 1, ContextReach);
    // The longest word with its blank, such as "слово59 ", is eight characters, so stopping at a
    // word boundary loses fewer than ten.
    EXPECT_GE(mark - 1, ContextReach - 10);
    // Eight is the length of "[[КЛЮЧ]]", and the last 1 drops the closing "…".
    const QString after = context.sliced(mark + 8, context.size() - mark - 8 - 1);
    EXPECT_LE(after.size(), ContextReach);
    EXPECT_GE(after.size(), ContextReach - 10);
    EXPECT_TRUE(QRegularExpression("слово\\d+$").match(after).hasMatch()) << after.toStdString();
}

TEST(HitContext, CutSidesKeepWholeWordsOfAnyLength) {
    // Words of uneven length, so that a cut about eighty characters away lands anywhere in a word.
    QStringList vocabulary;
    // Seven and twelve share no factor, so twelve words in a row have all the letter counts from 1
    // to 12: 1, 8, 3, 10 and so on. The number at the end makes each word unique, so a cut piece
    // is not found in the lists below.
    for (int i = 0; i < 40; ++i)
        vocabulary << QString(1 + (i * 7) % 12, QChar(u'а' + i % 32)) + QString::number(i);
    // Each shift moves the words against the cut on both sides. The highest start is 12, and 12 +
    // 25 is within the forty words, so both sides get their full 25.
    for (int shift = 0; shift < 12; ++shift) {
        const QStringList before = vocabulary.mid(shift, 25);
        const QStringList after = vocabulary.mid(12 - shift, 25);
        const QString page = "<p>" + before.join(' ') + " КЛЮЧ " + after.join(' ') + "</p>";
        const QString context = contextOf(page, "ключ");
        ASSERT_TRUE(context.startsWith(u'…') && context.endsWith(u'…')) << context.toStdString();
        // With both "…" removed, the first and last pieces are the words nearest the cuts, and
        // each must be a whole word from its side.
        const QStringList shown = context.mid(1, context.size() - 2).split(' ');
        EXPECT_TRUE(before.contains(shown.front()))
            << "left side cut inside a word: " << context.toStdString();
        EXPECT_TRUE(after.contains(shown.back()))
            << "right side cut inside a word: " << context.toStdString();
    }
    // A word longer than the reach is left out whole, unless it is the hit's own.
    const QString longWord(100, u'ж');
    EXPECT_EQ(contextOf("<p>" + longWord + " два три ключ один " + longWord + "</p>", "ключ"),
              "…два три [[ключ]] один…");
    // Here the long word runs straight into the key, so it is cut at the reach; leaving it out
    // would leave the hit with no context.
    const QString touching = contextOf("<p>" + longWord + "ключ</p>", "ключ");
    EXPECT_EQ(touching, "…" + QString(ContextReach, u'ж') + "[[ключ]]");
}

TEST(HitContext, EdgesOfThePageAndOfTheStretchRead) {
    // The hit fills the page, so nothing was cut and no "…" appears.
    EXPECT_EQ(hitContext(PageMarkup(u"ключ"), 0, 4), "[[ключ]]");
    // A tag longer than the stretch read before the hit is not shown in pieces.
    const QString page = "<div title=\"" + QString(5000, u'x') + "\">слово ключ</div>";
    EXPECT_EQ(contextOf(page, "ключ"), "слово [[ключ]]");
    // Thousands of blanks of indentation leave the reach to the words.
    const QString indented = "<p>один два</p>" + QString(20000, u' ') + "<p>ключ</p>" +
                             QString(20000, u' ') + "<p>три</p>";
    EXPECT_EQ(contextOf(indented, "ключ"), "один два [[ключ]] три");
    // An unclosed comment or script runs to the end of the page.
    EXPECT_EQ(contextOf("<p>текст</p><!-- ключ", "ключ"), "в комментарии: [[ключ]]");
    EXPECT_EQ(contextOf("<p>текст</p><script>var ключ", "ключ"), "в скрипте: var [[ключ]]");
}

// In the last case U+007F, U+0080 and U+0094 vanish, while the tab after the key survives as the
// blank before "далее".
TEST(HitContext, UnitsNoReaderSeesOrHalvesOfPairs) {
    // Lone surrogates (a rendered DOM may hold them) count as a character each: the side read
    // towards them stops at its reach instead of waiting for a pair's other half.
    const QString lowHalves(200, QChar(0xDEDE));
    // Low halves stand before the key and high halves after it, because the left side is read
    // backwards and meets a pair's low half first, and the right side meets the high half first.
    const QString highHalves(200, QChar(0xD83D));
    EXPECT_EQ(contextOf("<p>" + lowHalves + "ключ" + highHalves + "</p>", "ключ"),
              "…" + lowHalves.first(ContextReach) + "[[ключ]]" + highHalves.first(ContextReach) +
                  "…");
    // A pair stays whole where the cut falls on it.
    const QString pairs = QStringLiteral("😀").repeated(100);
    const QString paired = contextOf("<p>" + pairs + "ключ" + pairs + "</p>", "ключ");
    // The first character is the "…", so the second is where the shown text begins. A low half
    // there would mean that the cut had split a pair.
    EXPECT_FALSE(paired.front().isLowSurrogate() || paired.sliced(1).front().isLowSurrogate());
    // Without the closing "…", the text must not end in a high half, which would have lost its
    // partner to the cut.
    EXPECT_FALSE(paired.chopped(1).back().isHighSurrogate());
    // C0 and C1 control characters are left out, white space is not.
    EXPECT_EQ(contextOf(QString::fromUtf8("<p>Цена \x7f\xc2\x80\xc2\x94â\xc2\x80\xc2\x94 "
                                          "ключ\x01\x1b\tдалее</p>"),
                        "ключ"),
              "Цена â [[ключ]] далее");
}

} // namespace
