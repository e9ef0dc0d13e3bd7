/*
 * Checks how a URL is made ready for a request: host labels turn into a variant of Punycode and
 * the path is percent-encoded. The variant treats units below U+0402 as basic, where the standard
 * stops at U+0080, so its output is compared with a plain rewrite of the procedure and, for labels
 * without units in between, with libidn2. Further tests build the host label by label, and encode
 * a URL twice to see that the second time changes nothing. Random inputs use fixed seeds, so a
 * failure can be repeated.
 */
#include "links/UrlEncoding.h"
#include "text/TStringList.h"

#include <idn2.h>

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// This is U+0402. The constants below are the usual Punycode parameters; this one takes the place
// of the usual limit of 128 for basic units.
constexpr int Threshold = 1026;
constexpr int Base = 36;
constexpr int TMin = 1;
constexpr int TMax = 26;
constexpr int InitialBias = 72;
constexpr int InitialN = 128;

std::int32_t wrap(std::int64_t value) {
    // The detour through an unsigned type reduces the value modulo 2^32, so 2147483648 becomes
    // -2147483648. Callers compute in 64 bits first, because overflow of a signed 32-bit sum would
    // be undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The label encoder as first written: one walk over the label per distinct code unit.
QString literalPunycodeEncodeLabel(QStringView label) {
    // Only a unit above the threshold starts the encoding. U+0402 itself does not, although it is
    // not basic either: next to a higher unit it is left out of the basic part and encoded.
    bool needed = false;
    for (QChar c : label)
        needed = needed || c.unicode() > Threshold;
    if (!needed)
        return label.toString();

    QString out = QStringLiteral("xn--");
    std::int32_t basic = 0;
    for (QChar c : label) {
        if (c.unicode() < Threshold) {
            out += c;
            ++basic;
        }
    }
    // h counts the units dealt with and b remembers how many were basic. Units from U+0080 to
    // U+0401 are copied as basic and also encoded below, so they raise h twice and the loop can
    // end before higher units have had their turn.
    std::int32_t h = basic;
    const std::int32_t b = basic;
    if (b > 0)
        out += u'-';

    std::int32_t n = InitialN;
    std::int32_t delta = 0;
    std::int32_t bias = InitialBias;
    const auto length = static_cast<std::int32_t>(label.size());
    while (h < length) {
        // Finds the smallest unit not yet passed by n. Starting at -1 tells "none found" from a
        // real unit.
        std::int32_t m = -1;
        for (QChar c : label)
            if (c.unicode() >= n && (m < 0 || c.unicode() < m))
                m = c.unicode();
        if (m < 0)
            break;
        // Moving n up to m skips h + 1 insertion places for each value in between. The product is
        // formed in 64 bits and then wrapped.
        delta = wrap(std::int64_t(delta) + std::int64_t(m - n) * (std::int64_t(h) + 1));
        n = m;
        for (QChar ch : label) {
            const std::int32_t c = ch.unicode();
            // Units below the threshold count even when they are not below n, and that includes
            // the unit being encoded.
            if (c < n || c < Threshold)
                delta = wrap(std::int64_t(delta) + 1);
            if (c != n)
                continue;
            // Writes delta as digits of varying weight, the last being the first one below its t.
            // For the label é followed by д, delta is (233 - 128) * 2 + 1 = 211. At k = 36 and k =
            // 72 t is 1, giving the digits 1 and 6; then t is 26 and the rest, 0, ends the number.
            // The digits read "bga".
            std::int32_t q = delta;
            for (std::int32_t k = Base;; k = wrap(std::int64_t(k) + Base)) {
                const std::int32_t t = k <= bias ? TMin : (k >= bias + TMax ? TMax : k - bias);
                if (q < t)
                    break;
                out += PunycodeDigit(t + (q - t) % (Base - t));
                q = (q - t) / (Base - t);
            }
            out += PunycodeDigit(q);
            // h is raised only afterwards, so h + 1 counts this unit too. The flag is true just
            // for the first encoded unit.
            bias = PunycodeAdapt(delta, h + 1, h == b);
            delta = 0;
            ++h;
        }
        // Steps past n, so that the next pass looks for larger units only.
        delta = wrap(std::int64_t(delta) + 1);
        n = wrap(std::int64_t(n) + 1);
    }
    return out;
}

TEST(EncodeRequestUrl, KnownUrls) {
    // A blank in the host separates labels like a dot, unless it stands in quotes. A port is not
    // split off but encoded with its label. Case is kept, so "Пример" and "пример" give different
    // labels. In the path, units from U+0080 to U+00BF stay as they are while é is encoded, and
    // each half of a surrogate pair becomes a replacement character of its own.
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
        // U+0000 ends a label like the other control characters, not the host.
        {QString("http://h.test") + QChar(0) + ".evil.test/p.html",
         "http://h.test.evil.test/p.html"},
        // A label that holds a blank keeps its quotes, so that it reads back the same.
        {"http://\"a b\".test/", "http://\"a b\".test/"},
        {"http://\"\"\"q\".test/", "http://\"\"\"q\".test/"},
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
    // Halving gives -19, adding -19 / 1 gives -38, and the usual divisor, delta + 38, would then
    // be 0.
    EXPECT_EQ(PunycodeAdapt(-38, 1, false), 0); // only a wrapped delta gets here: no division by 0
}

QString randomText(QRandomGenerator& rng, int length,
                   const std::vector<std::pair<int, int>>& ranges) {
    QString s;
    for (int i = 0; i < length; ++i) {
        // The range is drawn first and the character second, both ends included. A range of one
        // character, such as the dot, therefore comes up as often as a large one.
        const auto& [lo, hi] = ranges[rng.bounded(int(ranges.size()))];
        s += QChar(char16_t(lo + rng.bounded(hi - lo + 1)));
    }
    return s;
}

TEST(EncodeRequestUrl, EncodingTwiceChangesNothing) {
    QRandomGenerator rng(20261215);
    // Letters on both sides of the threshold are mixed with the characters that split or quote
    // labels.
    const std::vector<std::pair<int, int>> hostChars = {
        {'a', 'z'},     {'0', '9'},       {'-', '-'}, {'.', '.'}, {0xC0, 0xFF}, {0x3B1, 0x3C9},
        {0x410, 0x44F}, {0x4E00, 0x4E20}, {' ', ' '}, {':', ':'}, {'"', '"'},   {0, 0}};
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
        // An encoded label holds no unit above U+0402, so a second run must leave it alone. In the
        // path the percent signs are not escaped again.
        ASSERT_EQ(EncodeRequestUrl(once), once) << url.toStdString();
    }
}

// The request URL as the host's labels give it, one by one: split as delimited text, each
// encoded and written back quoted where the splitter would need it, joined again.
QString encodedLabelByLabel(const QString& url) {
    // Index 8 is position 9, the first place where a slash can end the host.
    const int slash = url.indexOf(u'/', 8);
    const QString hostPart = slash < 0 ? url : url.left(slash);
    QString result =
        EncodeRequestUrl(QStringLiteral("http://h") + (slash < 0 ? QString() : url.mid(slash)));
    result = result.mid(8); // the path, encoded
    const int schemeEnd = hostPart.indexOf(u"://");
    QString joined = schemeEnd < 0 ? QString() : hostPart.left(schemeEnd + 3);
    // The list splits at dots and blanks and resolves quotes. U+0000 is turned into a blank first,
    // so that it ends a label as well.
    TStringList labels;
    labels.setDelimitedText(
        QString(hostPart.mid(schemeEnd < 0 ? 0 : schemeEnd + 3)).replace(QChar(0), QChar(u' ')),
        u'.');
    for (int k = 0; k < labels.count(); ++k) {
        QString label = PunycodeEncodeLabel(labels[k]);
        // A label that starts with a quote or holds a blank or control character would be split or
        // read differently the next time, so it is quoted and its inner quotes are doubled.
        bool quote = label.startsWith(u'"');
        for (QChar c : label)
            quote = quote || c.unicode() <= 0x20;
        if (quote)
            label = u'"' + label.replace(u'"', QStringLiteral("\"\"")) + u'"';
        joined += (k > 0 ? "." : "") + label;
    }
    return joined + result;
}

TEST(EncodeRequestUrl, HostsGoThroughTheirLabels) {
    QRandomGenerator rng(20261216);
    // The range from U+0401 to U+0403 covers a unit below the threshold, the threshold itself and
    // one above.
    const std::vector<std::pair<int, int>> hostChars = {
        {'a', 'z'}, {'0', '9'}, {'-', '-'}, {'.', '.'},       {0x401, 0x403},
        {' ', ' '}, {':', ':'}, {'"', '"'}, {0x4E00, 0x4E02}, {0, 0}};
    for (int i = 0; i < 3000; ++i) {
        QString host = randomText(rng, 1 + rng.bounded(12), hostChars);
        host[0] = QChar(u'a' + rng.bounded(26));
        const QString url = "http://" + host + (rng.bounded(2) ? "/p?q=1" : "");
        ASSERT_EQ(EncodeRequestUrl(url), encodedLabelByLabel(url)) << url.toStdString();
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
        // Puts at least one Cyrillic letter into every label, at any place including the end, so
        // that no label is left as plain ASCII.
        label.insert(rng.bounded(int(label.size()) + 1), QChar(char16_t(0x430 + rng.bounded(32))));
        char* standard = nullptr;
        // Labels that the library refuses have no standard form to compare with.
        if (idn2_to_ascii_8z(label.toUtf8().constData(), &standard, IDN2_NO_TR46) != IDN2_OK)
            continue;
        ++compared;
        EXPECT_EQ(PunycodeEncodeLabel(label), QString::fromLatin1(standard)) << label.toStdString();
        // The library allocated the string, so its own function has to free it.
        idn2_free(standard);
    }
    // Guards against a run in which nearly all labels were refused and the test passed without
    // comparing much.
    EXPECT_GT(compared, 2000);
}

TEST(PunycodeEncodeLabel, AgreesWithTheLiteralProcedureOnGeneratedLabels) {
    QRandomGenerator random(1215);
    // Basic units, units in the quirk range U+0080..U+0401, U+0402 itself, Cyrillic and the rest,
    // with repeats, so that every branch of the passes is taken.
    const char16_t pool[] = {u'a',  u'-',  u'0',  0x80,  0xE9,   0x3B1,  0x401,
                             0x402, 0x403, 0x430, 0x44F, 0x4E00, 0xD800, 0xFFFF};
    for (int round = 0; round < 20000; ++round) {
        QString label;
        // Every tenth label may have up to 300 units, where delta and bias go through many more
        // steps; the others have at most 12. None is empty.
        const int size = 1 + random.bounded(round % 10 == 0 ? 300 : 12);
        for (int k = 0; k < size; ++k)
            label += QChar(random.bounded(4) == 0 ? char16_t(0x80 + random.bounded(0xFF00))
                                                  : pool[random.bounded(int(std::size(pool)))]);
        ASSERT_EQ(PunycodeEncodeLabel(label), literalPunycodeEncodeLabel(label))
            << label.toStdString();
    }
}

} // namespace
