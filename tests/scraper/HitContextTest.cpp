#include "scraper/HitContext.h"
#include "text/StrUtils.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The context of the first occurrence of key in page, found as the scan finds it.
QString contextOf(const QString& page, const QString& key) {
    const int position = PosText(key, page);
    EXPECT_GT(position, 0) << key.toStdString();
    return hitContext(page, position - 1, key.size());
}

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
        {"the key as the page writes it", "<h1>ЭПИЛЯЦИЯ воском</h1>", "эпиляция",
         "[[ЭПИЛЯЦИЯ]] воском"},
        {"inside a link's address: the tag",
         "<p>Наши услуги: <a href=\"/epilyaciya-voskom.html\" "
         "class=\"menu\">здесь</a></p>",
         "voskom", "<a href=\"/epilyaciya-[[voskom]].html\" class=\"menu\">"},
        {"inside an attribute", "<img alt=\"Лазерная эпиляция\" src=\"x.png\"> текст", "лазерная",
         "<img alt=\"[[Лазерная]] эпиляция\" src=\"x.png\">"},
        {"inside a comment", "<p>текст</p><!-- старая эпиляция --><p>ещё</p>", "эпиляция",
         "<!-- старая [[эпиляция]] -->"},
        {"inside a script: its words", "<p>Меню</p><script>var услуга = 'эпиляция';</script>",
         "эпиляция", "Меню var услуга = '[[эпиляция]]';"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contextOf(c.page, c.key), c.context) << c.name;
}

TEST(HitContext, LongTextIsCutAtWordBoundariesAboutEightyCharactersAway) {
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("слово%1 ").arg(i);
    const QString page = "<p>" + words + "КЛЮЧ " + words + "</p>";
    const QString context = contextOf(page, "ключ");
    ASSERT_TRUE(context.startsWith("…слово")) << context.toStdString();
    ASSERT_TRUE(context.endsWith("…")) << context.toStdString();
    const qsizetype mark = context.indexOf("[[КЛЮЧ]]");
    ASSERT_GT(mark, 0);
    EXPECT_LE(mark - 1, ContextReach);
    EXPECT_GE(mark - 1, ContextReach - 10);
    const QString after = context.sliced(mark + 8, context.size() - mark - 8 - 1);
    EXPECT_LE(after.size(), ContextReach);
    EXPECT_GE(after.size(), ContextReach - 10);
    EXPECT_TRUE(QRegularExpression("слово\\d+$").match(after).hasMatch()) << after.toStdString();
}

TEST(HitContext, CutSidesKeepWholeWordsOfAnyLength) {
    // Words of uneven length, so that a cut about eighty characters away lands anywhere in a word.
    QStringList vocabulary;
    for (int i = 0; i < 40; ++i)
        vocabulary << QString(1 + (i * 7) % 12, QChar(u'а' + i % 32)) + QString::number(i);
    for (int shift = 0; shift < 12; ++shift) {
        const QStringList before = vocabulary.mid(shift, 25);
        const QStringList after = vocabulary.mid(12 - shift, 25);
        const QString page = "<p>" + before.join(' ') + " КЛЮЧ " + after.join(' ') + "</p>";
        const QString context = contextOf(page, "ключ");
        ASSERT_TRUE(context.startsWith(u'…') && context.endsWith(u'…')) << context.toStdString();
        const QStringList shown = context.mid(1, context.size() - 2).split(' ');
        EXPECT_TRUE(before.contains(shown.front()))
            << "left side cut inside a word: " << context.toStdString();
        EXPECT_TRUE(after.contains(shown.back()))
            << "right side cut inside a word: " << context.toStdString();
    }
}

TEST(HitContext, EdgesOfThePageAndOfTheStretchRead) {
    EXPECT_EQ(hitContext(u"ключ", 0, 4), "[[ключ]]");
    // A tag longer than the stretch read before the hit is not shown in pieces.
    const QString page = "<div title=\"" + QString(5000, u'x') + "\">слово ключ</div>";
    EXPECT_EQ(contextOf(page, "ключ"), "слово [[ключ]]");
}

} // namespace
