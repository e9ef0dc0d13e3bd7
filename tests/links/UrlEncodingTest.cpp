#include "links/UrlEncoding.h"

#include <idn2.h>

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

TEST(EncodeRequestUrl, KnownUrls) {
    const struct {
        QString url, expected;
    } cases[] = {
        {"http://example.test/a b?x=1&y=%20#frag", "http://example.test/a b?x=1&y=%20#frag"},
        {"http://пример.испытание/страница",
         "http://xn--e1afmkfd.xn--80akhbyknj4f/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0"},
        {"http://пример.испытание", "http://xn--e1afmkfd.xn--80akhbyknj4f"},
        {"https://пример.испытание/", "https://xn--e1afmkfd.xn--80akhbyknj4f/"},
        {"http://Пример.test/", "http://xn--r0a8biqsd.test/"},
        {"http://пример.испытание:8080/x", "http://xn--e1afmkfd.xn--:8080-3ve9awb3cuxo9j/x"},
        {"http://two words.test/", "http://two.words.test/"},
        {"http://h/ \u00AB\u00BB\u00E9", "http://h/ \u00AB\u00BB%C3%A9"},
        {"http://caf\u00E9.\u03B1\u03B2/", "http://caf\u00E9.\u03B1\u03B2/"},
        {"http://\u00E9\u0434.test/", "http://xn--\u00E9-bga.test/"},
        {"http://a..b./", "http://a..b./"},
        {"http:///x", "http:///x"},
        {"", ""},
        {"host.test/путь", "host.test/%D0%BF%D1%83%D1%82%D1%8C"},
        {"h.t/a", "h.t/a"}, // a "/" before position 9 belongs to the host part
        {"http://h/\u0800\u07FF", "http://h/%E0%A0%80%DF%BF"},
        {QString("http://h/") + QChar(0xD83D) + QChar(0xDE00), "http://h/%EF%BF%BD%EF%BF%BD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeRequestUrl(c.url), c.expected) << c.url.toStdString();
}

TEST(PunycodeEncodeLabel, ThresholdDecidesEncodingAndBasicUnits) {
    EXPECT_EQ(PunycodeEncodeLabel(u"пример"), "xn--e1afmkfd");
    EXPECT_EQ(PunycodeEncodeLabel(u"Пример"), "xn--r0a8biqsd");
    EXPECT_EQ(PunycodeEncodeLabel(u"\u0402"), "\u0402"); // U+0402 itself: not encoded
    EXPECT_EQ(PunycodeEncodeLabel(u"\u03B1\u03B2\u03B3"), "\u03B1\u03B2\u03B3");
    EXPECT_EQ(PunycodeEncodeLabel(u"ascii-only"), "ascii-only");
    EXPECT_EQ(PunycodeEncodeLabel(u""), "");
}

TEST(Punycode, AdaptAndDigits) {
    EXPECT_EQ(PunycodeDigit(0), 'a');
    EXPECT_EQ(PunycodeDigit(25), 'z');
    EXPECT_EQ(PunycodeDigit(26), '0');
    EXPECT_EQ(PunycodeDigit(35), '9');
    EXPECT_EQ(PunycodeAdapt(0, 1, true), 0);
    EXPECT_EQ(PunycodeAdapt(700, 1, true), 1);    // 1 + 1 = 2 -> 36 * 2 / 40
    EXPECT_EQ(PunycodeAdapt(1000, 2, false), 48); // 500 + 250 = 750 -> 21, k = 36 -> 36 + 756 / 59
    EXPECT_EQ(PunycodeAdapt(-38, 1, false), 0); // only a wrapped delta gets here: no division by 0
}

QString randomText(QRandomGenerator& rng, int length,
                   const std::vector<std::pair<int, int>>& ranges) {
    QString s;
    for (int i = 0; i < length; ++i) {
        const auto& [lo, hi] = ranges[rng.bounded(int(ranges.size()))];
        s += QChar(char16_t(lo + rng.bounded(hi - lo + 1)));
    }
    return s;
}

TEST(EncodeRequestUrl, EncodingTwiceChangesNothing) {
    QRandomGenerator rng(20261215);
    const std::vector<std::pair<int, int>> hostChars = {
        {'a', 'z'},     {'0', '9'},     {'-', '-'},       {'.', '.'}, {0xC0, 0xFF},
        {0x3B1, 0x3C9}, {0x410, 0x44F}, {0x4E00, 0x4E20}, {' ', ' '}, {':', ':'}};
    const std::vector<std::pair<int, int>> pathChars = {
        {'a', 'z'}, {'/', '/'},   {' ', ' '},   {'?', '?'},     {'=', '='},
        {'%', '%'}, {0x80, 0xBF}, {0xC0, 0xFF}, {0x410, 0x44F}, {0x4E00, 0x4E20}};
    for (int i = 0; i < 3000; ++i) {
        const QString scheme = rng.bounded(2) ? "http://" : "https://";
        QString host = randomText(rng, 1 + rng.bounded(20), hostChars);
        host[0] = QChar(u'a' + rng.bounded(26)); // keep the host's "/" at position 9 or later
        const QString path =
            rng.bounded(4) ? "/" + randomText(rng, rng.bounded(30), pathChars) : "";
        const QString url = scheme + host + path;
        const QString once = EncodeRequestUrl(url);
        ASSERT_EQ(EncodeRequestUrl(once), once) << url.toStdString();
    }
}

// For labels of ASCII and code units above U+0402 only, the output is standard Punycode, as
// libidn2 writes it for labels that IDNA2008 accepts as they are (lower case, no hyphens).
TEST(PunycodeEncodeLabel, AgreesWithStandardEncoderOutsideTheQuirkRange) {
    QRandomGenerator rng(7);
    const std::vector<std::pair<int, int>> chars = {
        {'a', 'z'}, {'0', '9'}, {0x430, 0x44F}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}};
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        QString label = randomText(rng, rng.bounded(15), chars);
        label.insert(rng.bounded(int(label.size()) + 1), QChar(char16_t(0x430 + rng.bounded(32))));
        char* standard = nullptr;
        if (idn2_to_ascii_8z(label.toUtf8().constData(), &standard, IDN2_NO_TR46) != IDN2_OK)
            continue;
        ++compared;
        EXPECT_EQ(PunycodeEncodeLabel(label), QString::fromLatin1(standard)) << label.toStdString();
        idn2_free(standard);
    }
    EXPECT_GT(compared, 2000);
}

} // namespace
