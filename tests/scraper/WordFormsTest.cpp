/*
 * Checks the search for keys by the stems of their words: which forms count as the same word, what
 * counts as consecutive words in a marked-up page, and where a hit begins and ends. Two tables use
 * WordForms alone through foundByForms. A random comparison then holds its fast search against the
 * one that reads every word, and the last test runs it inside KeywordScan, where plain matches are
 * added to those by form.
 */
#include "scraper/match/WordForms.h"
#include "scraper/match/KeywordScan.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Whether key is found in text by its word forms alone.
bool foundByForms(const QString& key, const QString& text) {
    WordForms forms;
    // The flags run parallel to the keys, so the single true asks for the single key. The result
    // has an entry for the key even when nothing is found, with a negative position.
    return forms.find({key}, {true}, text).front().at >= 0;
}

// What the Snowball stemmers join and what they do not: the table states the behaviour.
TEST(WordForms, FormsTheStemmersJoin) {
    // The false rows are as binding as the true ones: купить stems to куп but куплю to купл, so
    // they stay apart. A stemmer that began to join them would fail here too.
    const struct {
        const char* key;
        const char* text;
        bool found;
    } cases[] = {
        // A noun in every case, both numbers.
        {"эпиляция", "эпиляция", true},
        {"эпиляция", "эпиляции", true},
        {"эпиляция", "эпиляцию", true},
        {"эпиляция", "эпиляцией", true},
        {"эпиляция", "эпиляций", true},
        {"эпиляция", "эпиляциям", true},
        {"эпиляция", "эпиляциями", true},
        {"эпиляция", "эпиляциях", true},
        {"воском", "воск", true},
        {"воском", "воска", true},
        {"воском", "воску", true},
        {"воском", "воске", true},
        {"воском", "воски", true},
        {"воском", "восков", true},
        // An adjective in every gender, case and number.
        {"лазерная", "лазерный", true},
        {"лазерная", "лазерного", true},
        {"лазерная", "лазерному", true},
        {"лазерная", "лазерным", true},
        {"лазерная", "лазерном", true},
        {"лазерная", "лазерной", true},
        {"лазерная", "лазерную", true},
        {"лазерная", "лазерное", true},
        {"лазерная", "лазерные", true},
        {"лазерная", "лазерных", true},
        {"лазерная", "лазерными", true},
        // Verbs.
        {"записаться", "записаться", true},
        {"записаться", "записались", true},
        {"записаться", "записался", true},
        {"лечить", "лечит", true},
        {"лечить", "лечу", true},
        {"лечить", "лечил", true},
        {"лечить", "лечим", true},
        // Pairs the stemmer does not join: other stems altogether.
        {"купить", "куплю", false},
        {"лечить", "лечат", false},
        {"лечение", "лечит", false},
        {"идти", "шёл", false},
        // Letter case and ё.
        {"ёлка", "ЕЛКИ", true},
        {"Елка", "ёлкой", true},
        // English words by the English stemmer; digits as they are.
        {"clinic", "clinics", true},
        {"laser", "lasers", true},
        {"dying", "die", true},
        {"2026", "2026", true},
        {"2026", "2025", false},
    };
    // The table holds UTF-8 bytes, which fromUtf8 turns into the QString that find takes. Each
    // call builds a new WordForms, so no case depends on the ones before it.
    for (const auto& c : cases)
        EXPECT_EQ(foundByForms(QString::fromUtf8(c.key), QString::fromUtf8(c.text)), c.found)
            << c.key << " in " << c.text;
}

TEST(WordForms, PhrasesAreConsecutiveWordsAsTheReaderSeesThem) {
    // Tags decide where words end: эпи<b>ляции</b> is read as one word, while the br makes эпи and
    // ляции two, and neither has the key's stem. The last case compares whole words, so воск
    // inside навоскованный does not count.
    const struct {
        const char* name;
        const char* key;
        const char* page;
        bool found;
    } cases[] = {
        {"across tags", "лазерная эпиляция", "<p>лазерной</b> <b>эпиляции</b>", true},
        {"a line break between", "эпиляция воском", "эпиляцию\r\n   воском", true},
        {"punctuation between", "эпиляция воском", "эпиляцию, воском", true},
        {"another word between", "эпиляция воском", "эпиляцию горячим воском", false},
        {"the other order", "эпиляция воском", "воском эпиляцию", false},
        {"inside a script", "эпиляция воском", "<script>var s='эпиляцию воском';</script>", false},
        {"inside a style", "эпиляция", "<style>.эпиляции{}</style>", false},
        {"inside a comment", "эпиляция", "<!-- эпиляции -->", false},
        {"inside a tag", "эпиляция", "<img alt=\"эпиляции\">", false},
        {"references decoded", "эпиляция воском", "эпиляцию&nbsp;воском", true},
        {"an inline tag inside a word", "эпиляция", "эпи<b>ляции</b>", true},
        {"a block tag parts words", "эпиляция", "эпи<br>ляции", false},
        {"a part of a longer word is no word", "воском", "навоскованный", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foundByForms(QString::fromUtf8(c.key), QString::fromUtf8(c.page)), c.found)
            << c.name;
}

// find reads only the words where a key's first stem stands; it must find what reading every word
// finds, on pages of every kind of markup.
TEST(WordForms, ShortcutFindsWhatReadingEveryWordFinds) {
    // The fixed seed builds the same pages in every run, so a failure can be repeated.
    QRandomGenerator rng(24);
    const QStringList words = {"эпиляция", "эпиляцию", "воском", "воска", "лазерной", "лазерная",
                               "ёлка",     "елки",     "Ёлкой",  "2026",  "акне",     "лечение"};
    // Pieces are drawn without regard to pairs, so comments, scripts and tags may stay open or
    // close without a start. The reference &#1025; is the letter Ё and can become part of the word
    // next to it, which a search of the raw page for a stem would miss.
    const QStringList pieces = {
        " ",      ", ",      "\n",    "<b>",  "</b>",     "<p>",       "<br>",
        "&nbsp;", "&amp;",   "<!-- ", " -->", "<script>", "</script>", "<a href=\"эпиляция\">",
        "</a>",   "&#1025;", "&shy;"};
    // ёлка and "елка лечение" begin with the same stem once ё is folded, so one place in the page
    // may have to serve both keys.
    const QStringList keys = {"эпиляция воском", "лазерная эпиляция", "ёлка",
                              "елка лечение",    "2026 акне",         "воском"};
    for (int round = 0; round < 3000; ++round) {
        QString page;
        // The bound is exclusive: a page has 0 to 29 parts, and the empty page is covered too.
        // Words may follow each other without a blank and then run together into one longer word.
        for (int k = 0, n = rng.bounded(30); k < n; ++k)
            page += rng.bounded(2) ? words[rng.bounded(int(words.size()))]
                                   : pieces[rng.bounded(int(pieces.size()))];
        std::vector<bool> wanted(std::size_t(keys.size()));
        // The elements of vector<bool> are proxies returned by value, which auto& could not bind
        // to. About three keys in four are wanted, and both searches get the same flags.
        for (auto&& w : wanted)
            w = rng.bounded(4) != 0;
        // Both objects are new in each round, so nothing kept from an earlier page can hide a
        // difference between the two searches.
        WordForms shortcut;
        WordForms everyWord;
        const auto found = shortcut.find(keys, wanted, page);
        const auto expected = everyWord.findReadingEveryWord(keys, wanted, page);
        // Both results are read by the key's index, so expected needs an entry for each one in
        // found.
        for (std::size_t k = 0; k < found.size(); ++k) {
            // ASSERT ends the test at the first difference and prints the page that caused it,
            // instead of going on through thousands of rounds.
            ASSERT_EQ(found[k].at, expected[k].at)
                << keys[qsizetype(k)].toStdString() << " in " << page.toStdString();
            ASSERT_EQ(found[k].length, expected[k].length) << page.toStdString();
        }
    }
}

TEST(WordForms, PlainOrFormsFindsWhatPlainFindsAndMore) {
    KeywordScan plain;
    KeywordScan forms({.wordForms = true});
    // Each key needs a particular way of matching. "<script>" is markup and мезо only the start of
    // мезотерапия, so both need the plain search, while the two phrases stand in the page in other
    // forms and need the stems.
    const QStringList keys = {"эпиляция воском", "<script>", "лечение акне", "№ 5", "мезо"};
    const QString page = "<p>Эпиляцию воском и лечения акне</p><script>x</script> № 5 мезотерапия";
    const auto keysOf = [](const std::vector<KeywordScan::Hit>& hits) {
        QStringList result;
        for (const auto& hit : hits)
            result << hit.key;
        return result;
    };
    EXPECT_EQ(keysOf(plain.hits(keys, page)), (QStringList{"<script>", "№ 5", "мезо"}));
    const std::vector<KeywordScan::Hit> hits = forms.hits(keys, page);
    // Hits follow the order of keys: "<script>" comes second although лечения акне stands before
    // it in the page. The indexes 0 and 2 below rely on this order.
    EXPECT_EQ(keysOf(hits),
              (QStringList{"эпиляция воском", "<script>", "лечение акне", "№ 5", "мезо"}));
    // A form found marks the words as the page writes them.
    EXPECT_EQ(page.sliced(hits[0].at, hits[0].length), "Эпиляцию воском");
    // Position and length count in the page itself, so the slice gives the form found there, not
    // the key.
    EXPECT_EQ(page.sliced(hits[2].at, hits[2].length), "лечения акне");
}

} // namespace
