#include "report/InputLines.h"

#include "text/Failure.h"
#include "text/TextEdits.h"
#include "text/Utf8.h"

#include <QFile>
#include <QFileDevice>

#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// How many of bytes end in whole UTF-8 sequences: all but a sequence cut off at their end, which
// waits for the bytes of the next piece.
qsizetype wholeSequences(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead byte is further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// UTF-16 in either byte order: by its byte-order mark, or, without one, by the NUL halves of its
// units of Latin letters, digits and punctuation (UTF-8 text holds no NUL): NULs in a quarter of
// the units at least, all of them on the same side.
std::optional<QStringConverter::Encoding> utf16Of(QByteArrayView start) {
    if (start.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (start.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    const qsizetype units = std::min<qsizetype>(start.size(), 4096) / 2;
    int nulFirst = 0;
    int nulSecond = 0;
    for (qsizetype i = 0; i < units; ++i) {
        nulFirst += start[2 * i] == '\0';
        nulSecond += start[2 * i + 1] == '\0';
    }
    if (units < 2 || (nulFirst > 0 && nulSecond > 0))
        return std::nullopt;
    if (nulSecond * 4 >= units)
        return QStringConverter::Utf16LE;
    if (nulFirst * 4 >= units)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

// The bytes are decoded a piece at a time, a sequence cut at a piece's end carried over to the
// next, so that the lines never depend on where the pieces of a pipe fall.
QStringList readInputLines(QIODevice& device, qint64 maxBytes) {
    constexpr qint64 PieceBytes = 1 << 20;
    QStringList lines;
    QString line;
    QByteArray carried;   // the start of a sequence the last piece cut off
    bool atStart = true;  // nothing decoded yet: a byte-order mark is skipped
    bool afterCr = false; // a CR ended the last line: an LF right after it belongs to it
    bool open = false;    // a line has begun that no line break has ended yet
    const auto take = [&](QStringView text) {
        if (atStart && !text.isEmpty()) {
            atStart = false;
            if (text.front() == QChar(0xFEFF))
                text = text.sliced(1);
        }
        for (QChar c : text) {
            if (c == u'\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == u'\r';
            if (c == u'\r' || c == u'\n') {
                lines << line;
                line.clear();
                open = false;
            } else {
                line += c;
                open = true;
            }
        }
    };
    std::optional<QStringConverter::Encoding> utf16;
    // The start is told apart from as many bytes whatever the pieces: UTF-16 or UTF-8.
    constexpr qsizetype SniffBytes = 4096;
    QByteArray start;
    while (start.size() < SniffBytes) {
        const QByteArray piece = device.read(SniffBytes - start.size());
        if (piece.isEmpty())
            break;
        start += piece;
    }
    qint64 bytesRead = 0;
    const auto counted = [&](QByteArray piece) {
        bytesRead += piece.size();
        if (bytesRead > maxBytes)
            throw Failure(QStringLiteral("больше %1 МиБ").arg(maxBytes >> 20));
        return piece;
    };
    for (bool first = true;; first = false) {
        QByteArray piece = counted(first ? std::move(start) : device.read(PieceBytes));
        if (piece.isEmpty())
            break; // the end of the input, or a failure told below
        if (first && (utf16 = utf16Of(piece))) {
            // Text in UTF-16 is read whole (its byte-order mark skipped).
            for (QByteArray more; !(more = counted(device.read(PieceBytes))).isEmpty();)
                piece += more;
            QStringDecoder decoder(*utf16);
            take(QString(decoder(piece)));
            break;
        }
        if (!carried.isEmpty())
            piece.prepend(std::exchange(carried, {}));
        const qsizetype whole = wholeSequences(piece);
        carried = piece.sliced(whole);
        take(decodeUtf8(QByteArrayView(piece).first(whole)));
    }
    if (const auto* file = qobject_cast<const QFileDevice*>(&device);
        file && file->error() != QFileDevice::NoError)
        throw Failure(file->errorString());
    take(decodeUtf8(carried)); // a sequence cut at the end of the input: U+FFFD
    if (open || !line.isEmpty())
        lines << line;
    return lines;
}

bool allBlank(const QStringList& lines) {
    for (const QString& line : lines)
        if (!text::trimBlanks(line).isEmpty())
            return false;
    return true;
}

QStringList readInputFile(const QString& path, qint64 maxBytes) {
    QFile file;
    const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    try {
        if (!opened)
            throw Failure(file.errorString());
        return readInputLines(file, maxBytes);
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("не удалось прочитать файл %1: %2")
                          .arg(path == u"-" ? QStringLiteral("стандартного ввода") : path,
                               failure.message()));
    }
}
