#include "text/DeclaredCharset.h"

#include <gtest/gtest.h>

namespace {

using Reading = DeclaredCharset::Reading;

TEST(DeclaredCharset, NamesAreReadAsBrowsersReadThem) {
    const struct {
        const char* label;
        Reading reading;
    } cases[] = {
        {"koi8-r", Reading::Charset},
        {"KOI8_R", Reading::Charset},
        {" cp1251\t", Reading::Charset},
        {"Windows-1251", Reading::Charset},
        {"iso-8859-5", Reading::Charset},
        {"IBM866", Reading::Charset},
        {"windows-1252", Reading::Charset},
        {"latin1", Reading::Charset},
        {"shift_jis", Reading::Charset},
        {"gb2312", Reading::Charset},
        {"utf-8", Reading::Utf8},
        {"UTF8", Reading::Utf8},
        {"unicode-1-1-utf-8", Reading::Utf8},
        {"utf-16", Reading::Utf8},
        {"UTF-16LE", Reading::Utf8},
        {"utf-32", Reading::Utf8},
        {"utf-7", Reading::Ansi},
        {"replacement", Reading::Ansi},
        {"iso-2022-kr", Reading::Ansi},
        {"x-user-defined", Reading::Ansi},
        {"x-bogus", Reading::Ansi},
        {"", Reading::Ansi},
        {"utf-8; x", Reading::Ansi},
        {"koi8 r", Reading::Ansi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeclaredCharset(QString::fromLatin1(c.label)).reading(), c.reading) << c.label;
}

TEST(DeclaredCharset, BytesTheCharsetDoesNotDefineBecomeReplacementCharacters) {
    const struct {
        const char* label;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"koi8-r", "\xEB\xC1\xD4\xC1\xCC\xCF\xC7\xC9", "Каталоги"},
        // KOI8-R defines every byte: UTF-8 text declared as KOI8-R reads as other letters.
        {"koi8-r", QString("я").toUtf8(), "я\u2590"},
        {"iso-8859-5", "\xBA\xD0\xE2", "Кат"},
        {"ibm866", "\x8A\xA0\xE2", "Кат"},
        {"windows-1252", "Caf\xE9 \x80", "Café €"},
        {"windows-1251", "a\x98z", "a\uFFFDz"}, // a byte the page leaves undefined
        {"shift_jis", "\x82\xA0x", "あx"},      // two bytes, one character
        {"shift_jis",
         "a\xFF"
         "b",
         "a\uFFFDb"},                              // a byte that starts nothing
        {"shift_jis", "ab\x82", "ab\uFFFD"},       // a sequence cut off at the end
        {"gb18030", "\x81\x30\x81\x30", "\u0080"}, // four bytes
        // One character per byte also where the system's converter would compose a letter with
        // the mark after it: no letter is held back at the end or before a byte it cannot read.
        {"windows-1258", "ha", "ha"},
        {"windows-1258", "a\xCC", "a\u0300"},
        {"windows-1258", "a\x81z", "a\uFFFDz"},
        {"windows-1255", "\xE0", "\u05D0"},
        {"windows-1255", "\xE0\xC8", "\u05D0\u05B8"},
        {"windows-1255", "\xE0\xDBx", "\u05D0\uFFFDx"},
        // koi8-ru is KOI8-U: є and і where KOI8-R has box drawings.
        {"koi8-ru", "\xA4\xA6", "єі"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeclaredCharset(QString::fromLatin1(c.label)).decode(c.bytes), c.text)
            << c.label << " " << c.bytes.toHex().toStdString();
}

} // namespace
