#include "text/CodePage.h"
#include "text/Failure.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

TEST(SingleByteCodec, DecodesEveryByteToExactlyOneCharacterAndBack) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = windows1251().decode(all);
    // Stops the test on a wrong length, since the lookups below index up to 0xFF.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0xC0], QChar(0x0410)); // А
    EXPECT_EQ(text[0xFF], QChar(0x044F)); // я
    EXPECT_EQ(text[0xB9], QChar(0x2116)); // №
    EXPECT_EQ(text[0x98], QChar(0x0098)); // undefined in the page: still one character
    EXPECT_EQ(windows1251().encode(text), all);
}

// Sixteen bytes at a time or one by one, every byte decodes through its code page's table: texts
// of markup, of Russian letters and of every other byte, cut at every length around a block.
TEST(SingleByteCodec, BlocksDecodeAsSingleBytesDo) {
    QRandomGenerator random(7);
    const QByteArray kinds[] = {"<p class=\"x\">", "\xC0\xE0\xFF\xDF \xF0\xE8\xE2\xE5\xF2",
                                "\xB8\xA8\xAB\xBB\x97\xB9\x80\x98"};
    // EBCDIC keeps no ASCII: no block of it decodes as ASCII.
    for (const QByteArray& name :
         {QByteArray("WINDOWS-1251"), QByteArray("KOI8-R"), QByteArray("IBM037")}) {
        const SingleByteCodec codec(name);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            for (int piece = 0, pieces = random.bounded(8); piece < pieces; ++piece)
                bytes += kinds[random.bounded(3)];
            for (int b = 0, extra = random.bounded(40); b < extra; ++b)
                bytes += char(random.bounded(256));
            bytes.truncate(random.bounded(int(bytes.size()) + 1));
            QString expected;
            for (const char byte : bytes)
                expected += QChar(codec.unit(static_cast<unsigned char>(byte)));
            ASSERT_EQ(codec.decode(bytes), expected) << name.data() << " " << bytes.toHex().data();
        }
    }
}

TEST(SingleByteCodec, EncodesWithSimilarCharacterOrQuestionMark) {
    // The cases yield one byte per UTF-16 unit, so the surrogate pair at the end gives two
    // question marks.
    const struct {
        QString text;
        QByteArray expected;
    } cases[] = {
        {"Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"},
        {"caf\u00E9", "cafe"}, // é has no place in 1251: transliterated
        {"\u4E2D", "?"},       // CJK: no similar character
        {"\u00AB\u00BB", "\xAB\xBB"},
        {"\uFB01", "?"}, // would need two characters
        {QString(QChar(0xD83D)) + QChar(0xDE00), "??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windows1251().encode(c.text), c.expected) << c.text.toStdString();
}

TEST(SingleByteCodec, AnsiPageIsASettingWith1251AsDefault) {
    EXPECT_EQ(ansiCodePage().name(), "WINDOWS-1251");
    // The setter reports an unknown page by returning false, the constructor by throwing.
    EXPECT_FALSE(setAnsiCodePage("NO-SUCH-PAGE"));
    EXPECT_EQ(ansiCodePage().name(), "WINDOWS-1251");
    EXPECT_THROW(SingleByteCodec("NO-SUCH-PAGE"), Failure);
    const SingleByteCodec latin1("ISO-8859-1");
    EXPECT_EQ(latin1.decode("\xE9"), QString(QChar(0xE9)));
    EXPECT_EQ(latin1.encode(u"\u0416"), "?");
}

} // namespace
