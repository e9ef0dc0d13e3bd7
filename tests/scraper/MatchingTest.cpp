#include "scraper/FoundKeys.h"
#include "scraper/RunCache.h"
#include "scraper/match/KeywordMatcher.h"
#include "scraper/match/KeywordScan.h"
#include "text/CaseMapping.h"
#include "text/Positions.h"

#include <QRandomGenerator>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(AddFoundKey, KeepsFirstFoundOrderWithoutRepeats) {
    const struct {
        QString list, key, expected;
    } cases[] = {
        {"", "a", "a"},          {"a", "a", "a"},
        {"a", "ab", "a,ab"},     {"a,ab", "a", "a,ab"},
        {"a,ab", "ab", "a,ab"},  {"ab,c", "a", "ab,c,a"},
        {"x,a,y", "a", "x,a,y"}, {"x,y", "x,y", "x,y"},
        {"b,ab", "a", "b,ab,a"}, {"spa", "Spa", "spa,Spa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddFoundKey(c.list, c.key), c.expected)
            << c.list.toStdString() << " + " << c.key.toStdString();
}

TEST(KeywordMatcher, PlainSubstringsInAnyLetterCase) {
    const QStringList keys{"spa", "", "эпиляция воском", "Лечение", "a", "ab", "b<c", "zz", "ёж"};
    const std::vector<qsizetype> first = KeywordMatcher(keys).firstOccurrences(
        u"<p>SPA и ЭПИЛЯЦИЯ ВОСКОМ, лечение, эпиляция воском, ЕЖ</p><!-- Ab --><b<C>");
    EXPECT_EQ(first, (std::vector<qsizetype>{3, -1, 9, 26, 5, 63, 70, -1, -1}));
}

// One PosText per key: what the matcher must agree with.
std::vector<qsizetype> naiveOccurrences(const QStringList& keys, const QString& text) {
    std::vector<qsizetype> first;
    for (const QString& key : keys)
        first.push_back(PosText(key, text) - 1);
    return first;
}

// Letters whose case mapping is not plain: Cyrillic in both cases, ё beside е, the Kelvin sign,
// dotless i and long s (upper-cased to I and S), and Latin in both cases.
const QString MixedAlphabet = QString::fromUtf16(u"abAB ая-ЯЁёЕеkKsSiI\u212A\u0131\u017F");

TEST(KeywordMatcher, AgreesWithOneSearchPerKeyOnGeneratedTexts) {
    QRandomGenerator rng(99);
    const QString& alphabet = MixedAlphabet;
    const auto randomText = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[rng.bounded(int(alphabet.size()))];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        QStringList keys;
        const int keyCount = rng.bounded(8);
        for (int k = 0; k < keyCount; ++k)
            keys << randomText(rng.bounded(5));
        const QString text = randomText(rng.bounded(40));
        ASSERT_EQ(KeywordMatcher(keys).firstOccurrences(text), naiveOccurrences(keys, text))
            << keys.join('|').toStdString() << " in " << text.toStdString();
    }
}

// Long texts are walked in parts side by side: a key is found wherever it lies, across the seams
// between the parts too, and so are many keys in long generated texts.
TEST(KeywordMatcher, LongTextsMatchAsShortOnes) {
    const QStringList keys{"ключ-key", "x"};
    for (const int length : {4096, 4103}) {
        const QString filler(length, u'.');
        for (int at = 0; at + 8 <= length; ++at) {
            const QString text = QString(filler).replace(at, 8, QStringLiteral("ключ-KEY"));
            ASSERT_EQ(KeywordMatcher(keys).firstOccurrences(text), (std::vector<qsizetype>{at, -1}))
                << "length " << length << ", key at " << at;
        }
    }
    QRandomGenerator rng(98);
    const QString& alphabet = MixedAlphabet;
    for (int round = 0; round < 30; ++round) {
        QStringList keys;
        for (int k = 0; k < 40; ++k) {
            QString key;
            for (int i = 0, n = 1 + rng.bounded(12); i < n; ++i)
                key += alphabet[rng.bounded(int(alphabet.size()))];
            keys << key;
        }
        QString text;
        for (int i = 0, n = rng.bounded(20000); i < n; ++i)
            text += alphabet[rng.bounded(int(alphabet.size()))];
        ASSERT_EQ(KeywordMatcher(keys).firstOccurrences(text), naiveOccurrences(keys, text));
    }
}

// One pass gives the first places of the keys below a bound and every place of the others, as
// two separate searches would: across the seams of the walks too.
TEST(KeywordMatcher, OnePassGivesFirstPlacesAndEveryPlace) {
    QRandomGenerator rng(97);
    const QString& alphabet = MixedAlphabet;
    for (int round = 0; round < 300; ++round) {
        QStringList keys;
        for (int k = 0, n = 1 + rng.bounded(10); k < n; ++k) {
            QString key;
            for (int i = 0, m = 1 + rng.bounded(4); i < m; ++i)
                key += alphabet[rng.bounded(int(alphabet.size()))];
            keys << key;
        }
        const int allFrom = rng.bounded(int(keys.size()) + 1);
        QString text;
        for (int i = 0, n = rng.bounded(12000); i < n; ++i)
            text += alphabet[rng.bounded(int(alphabet.size()))];
        const KeywordMatcher matcher(keys);
        std::vector<qsizetype> first;
        std::vector<std::pair<qsizetype, int>> every;
        matcher.forEachOccurrence(text, allFrom, first,
                                  [&](int key, qsizetype end) { every.emplace_back(end, key); });
        const std::vector<qsizetype> expectedFirst = naiveOccurrences(keys.mid(0, allFrom), text);
        ASSERT_EQ(first, expectedFirst);
        std::vector<std::pair<qsizetype, int>> expectedEvery;
        const QString upperText = text::upperUnits(text);
        for (qsizetype end = 0; end < text.size(); ++end)
            for (int k = allFrom; k < keys.size(); ++k) {
                const QString upperKey = text::upperUnits(keys[k]);
                const qsizetype start = end - upperKey.size() + 1;
                if (start >= 0 && QStringView(upperText).sliced(start, upperKey.size()) == upperKey)
                    expectedEvery.emplace_back(end, k);
            }
        std::sort(every.begin(), every.end());
        ASSERT_EQ(every, expectedEvery) << keys.join('|').toStdString();
    }
}

TEST(KeywordMatcher, WideAlphabetOfManyKeysStillMatchesExactly) {
    // Too many distinct code units for the dense table: the sparse walk takes over.
    QRandomGenerator rng(3);
    QStringList keys;
    for (int k = 0; k < 3000; ++k) {
        QString key;
        for (int i = 0; i < 10; ++i)
            key += QChar(char16_t(0x4E00 + rng.bounded(20000)));
        keys << key;
    }
    keys << "Почему"; // and the sparse walk too finds keys in any letter case
    QString text =
        "prefix " + keys[7] + keys[2999].left(9) + " " + keys[123] + "x" + keys[123] + " почему";
    EXPECT_EQ(KeywordMatcher(keys).firstOccurrences(text), naiveOccurrences(keys, text));
    EXPECT_GE(KeywordMatcher(keys).firstOccurrences(text)[123], 0);
    EXPECT_EQ(KeywordMatcher(keys).firstOccurrences(text)[3000], text.size() - 6);
}

// The scans of a run share one matcher: each scan still finds its own keyword lines when they
// differ from the lines another scan asked for last, with word forms too.
TEST(KeywordScan, ScansSharingAMatcherEachFindTheirOwnLines) {
    const auto matchers = std::make_shared<SharedMatcher>();
    for (const bool wordForms : {false, true}) {
        KeywordScan first({.wordForms = wordForms}, matchers);
        KeywordScan second({.wordForms = wordForms}, matchers);
        const QString page = "<p>Эпиляция воском и шугаринг в салоне</p>";
        const auto keys = [&](KeywordScan& scan, const QStringList& lines) {
            QStringList found;
            for (const KeywordScan::Hit& hit : scan.hits(lines, page))
                found << hit.key;
            return found;
        };
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(keys(first, {"шугаринг", "лазер"}), QStringList{"шугаринг"});
            EXPECT_EQ(keys(second, {"салоне", "воском"}), (QStringList{"салоне", "воском"}));
        }
        if (wordForms) { // found in another form only with word forms on
            EXPECT_EQ(keys(first, {"салон"}), QStringList{"салон"});
        }
    }
}

TEST(RunCache, NameLookupIgnoresCaseAndEscapesEquals) {
    EXPECT_EQ(EscapeCacheKey("http://h/?a=1&b=2"), "http://h/?a!!!equals!!!1&b!!!equals!!!2");
    RunCache cache;
    EXPECT_FALSE(cache.lookup("http://h/"));
    cache.add(EscapeCacheKey("http://Site.test/A?x=1"), {{"spa", "a"}, {}, {}, {}});
    cache.add("http://dead.test/", {{}, {}, QString(), {}}); // failed, with an empty message
    cache.add("http://DEAD.test/", {{"later"}, {}, {}, {}}); // the first entry of a name stays
    EXPECT_EQ(cache.lookup(EscapeCacheKey("http://site.TEST/a?X=1"))->found,
              (QStringList{"spa", "a"}));
    EXPECT_EQ(cache.lookup("HTTP://DEAD.TEST/")->found, QStringList{});
    EXPECT_EQ(cache.lookup("HTTP://DEAD.TEST/")->failure, FailureMessage(QString()));
    EXPECT_FALSE(cache.lookup("http://site.test/a?x"));
}

TEST(FoundKeys, ListsEachKeyTheResultLineGains) {
    FoundKeys found;
    for (const char* key : {"x, y", "a", " y", "a", "ab"})
        found.add(key);
    // " y" already ends the result line "x, y" as an element of it, so the line does not gain it.
    EXPECT_EQ(found.keys(), (QStringList{"x, y", "a", "ab"}));
}

} // namespace
