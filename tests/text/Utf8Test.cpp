#include "text/Utf8.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, WellFormedMultiByteTextOnly) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool expected;
    } cases[] = {
        {"empty", "", false},
        {"ASCII only", "<meta charset=\"utf-8\"><p>plain text, longer than a word</p>", false},
        {"Cyrillic", QString("эпиляция").toUtf8(), true},
        {"after a long ASCII run", QByteArray(13, 'a') + "\xC3\xA9" + QByteArray(9, 'b'), true},
        {"four-byte sequence", "\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"byte-order mark", "\xEF\xBB\xBF<p>", true},
        {"Windows-1251 Cyrillic", "\xFD\xEF\xE8\xEB\xFF\xF6\xE8\xFF", false},
        {"KOI8-R Cyrillic", "\xDC\xD0\xC9\xCC\xD1\xC3\xC9\xD1", false},
        {"one invalid byte among UTF-8",
         QString("эпи").toUtf8() + "\xFF" + QString("ляция").toUtf8(), false},
        {"overlong slash", "a\xC0\xAF", false},
        {"overlong two bytes with the highest lead", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lone continuation byte", "a\x80z", false},
        {"sequence cut at the end", QByteArray(20, 'x') + "\xD0", false},
        {"lead byte followed by ASCII", "\xD0x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMultiByteUtf8(c.bytes), c.expected) << c.name;
}

// Against Qt's decoder: bytes are well-formed exactly when decoding and encoding again gives them
// back, and multi-byte when the text holds a code unit above U+007F.
TEST(Utf8, AgreesWithQtsDecoderOnGeneratedBytes) {
    QRandomGenerator random(20261215);
    const QByteArray pieces[] = {
        "a",        "<p>",      "\xD0\xB6",     "\xE2\x82\xAC",     "\xF0\x9F\x98\x80",
        "\x80",     "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
        "\xE2\x82", "\xC3",     "\xEF\xBF\xBD"};
    // Short texts of any pieces, and long ones of ASCII runs and two-byte letters with now and
    // then another piece.
    for (int round = 0; round < 10000; ++round) {
        QByteArray bytes;
        const bool longText = round % 2 == 1;
        for (int k = 0, count = random.bounded(longText ? 30 : 12); k < count; ++k) {
            if (longText && random.bounded(3) == 0)
                bytes += QByteArray(random.bounded(20), 'z');
            else if (longText && random.bounded(10) > 0)
                bytes += pieces[random.bounded(3)];
            else
                bytes += pieces[random.bounded(int(std::size(pieces)))];
        }
        const QString text = QString::fromUtf8(bytes);
        bool nonAscii = false;
        for (QChar c : text)
            nonAscii = nonAscii || c.unicode() > 0x7F;
        const bool expected = text.toUtf8() == bytes && nonAscii;
        ASSERT_EQ(isMultiByteUtf8(bytes), expected) << bytes.toHex().toStdString();
    }
}

// The decoder gives what Qt's gives, code unit for code unit: well-formed text of every sequence
// length (noncharacters and a byte-order mark among them) around and across ASCII runs of every
// length, and malformed bytes, which Qt's replacement rules handle.
TEST(Utf8, DecodesAsQtsDecoderOnGeneratedBytes) {
    QRandomGenerator random(20261216);
    const QByteArray pieces[] = {"a",
                                 "<p class=\"x\">",
                                 "0123456789abcdef",
                                 "\xD0\xB6",
                                 "\xC2\x80",
                                 "\xDF\xBF",
                                 "\xE0\xA0\x80",
                                 "\xE2\x82\xAC",
                                 "\xED\x9F\xBF",
                                 "\xEE\x80\x80",
                                 "\xEF\xBF\xBE",
                                 "\xEF\xBF\xBF",
                                 "\xEF\xBB\xBF",
                                 "\xF0\x9F\x98\x80",
                                 "\xF4\x8F\xBF\xBF",
                                 "\xF0\x90\x80\x80",
                                 "\x80",
                                 "\xC0\xAF",
                                 "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80",
                                 "\xFF",
                                 "\xE2\x82",
                                 "\xC3",
                                 QByteArray("\0", 1)};
    QStringDecoder qtDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                         QStringConverter::Flag::ConvertInitialBom);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // A quarter malformed, a quarter of ASCII and two-byte sequences only, the rest
        // well-formed.
        const int kinds[] = {int(std::size(pieces)), 6, 16, 16};
        for (int k = 0, count = random.bounded(24); k < count; ++k) {
            const int piece = random.bounded(kinds[round % 4]);
            bytes += random.bounded(3) == 0 ? QByteArray(random.bounded(20), 'z') : pieces[piece];
        }
        const QString expected = qtDecoder(bytes);
        const QString text = decodeUtf8(bytes);
        ASSERT_EQ(QStringView(text), QStringView(expected)) << bytes.toHex().toStdString();
    }
}

} // namespace
