/*
 * Checks how readInputLines decodes and splits a list: UTF-8 in a table of awkward byte strings,
 * and UTF-16 built from one text by swapping bytes. Each table row is read through a seekable
 * temporary file and through PipeInPieces at several piece sizes, and every reading is compared
 * with the row's expected lines.
 */
#include "report/InputLines.h"
#include "support/PipeInPieces.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// The same bytes give the same lines from a file, from a pipe in one piece and byte by byte.
TEST(InputLines, DoNotDependOnWhereThePiecesFall) {
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a sequence before a line break",
         "сайт.рф\nпример.рф\r\nещё",
         {"сайт.рф", "пример.рф", "ещё"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "а\rб",
         {"а", "б"}},
        {"a sequence cut at the end", "а\n\xD0", {"а", "\uFFFD"}},
        {"a four-byte sequence cut at the end (a U+FFFD a byte, as pages are decoded)",
         "а\n\xF0\x9F\x98",
         {"а", "\uFFFD\uFFFD\uFFFD"}},
        {"invalid bytes among whole ones",
         "\xC1\xBF\n\xE0\x80я\n",
         {"\uFFFD\uFFFD", "\uFFFD\uFFFDя"}},
        {"a pair and a line break", "😀\n😀", {"😀", "😀"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(c.bytes);
        // Writing left the position at the end, and reading from there would give no lines.
        file.seek(0);
        EXPECT_EQ(readInputLines(file), c.lines);
        PipeInPieces whole(c.bytes, c.bytes.size());
        EXPECT_EQ(readInputLines(whole), c.lines);
        // The nine bytes of "😀\n😀" arrive in threes as F0 9F 98, 80 0A F0 and 9F 98 80, so both
        // characters are cut between pieces.
        for (qsizetype piece = 1; piece <= 3; ++piece) {
            PipeInPieces pieces(c.bytes, piece);
            EXPECT_EQ(readInputLines(pieces), c.lines) << piece << " bytes at a time";
        }
    }
}

// A list saved in UTF-16, with its byte-order mark or without, in either byte order.
TEST(InputLines, Utf16IsReadInEitherByteOrder) {
    const QString text = "сайт.рф\r\nhttp://example.test/путь\n";
    // size() counts UTF-16 units of two bytes each, hence the doubling.
    const QByteArray little(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray big = little;
    // The first letter, U+0441, is 41 04 in little and becomes 04 41 in big.
    for (qsizetype i = 0; i + 1 < big.size(); i += 2)
        std::swap(big[i], big[i + 1]);
    const QStringList lines{"сайт.рф", "http://example.test/путь"};
    for (const QByteArray& bytes :
         {little, big, QByteArray("\xFF\xFE") + little, QByteArray("\xFE\xFF") + big}) {
        PipeInPieces pipe(bytes, bytes.size());
        EXPECT_EQ(readInputLines(pipe), lines) << bytes.toHex().toStdString();
    }
}

} // namespace
