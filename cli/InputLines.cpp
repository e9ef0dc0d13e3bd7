#include "cli/InputLines.h"

#include "text/Failure.h"
#include "text/TextEdits.h"

#include <QFile>
#include <QFileDevice>
#include <QStringDecoder>

QStringList readInputLines(QIODevice& device) {
    constexpr qint64 PieceBytes = 1 << 20;
    QStringDecoder utf8(QStringConverter::Utf8);
    QStringList lines;
    QString line;
    bool afterCr = false; // a CR ended the last line: an LF right after it belongs to it
    bool open = false;    // a line has begun that no line break has ended yet
    for (;;) {
        const QByteArray piece = device.read(PieceBytes);
        if (piece.isEmpty())
            break; // the end of the input, or a failure told below
        const QString text = utf8.decode(piece);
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
    }
    if (const auto* file = qobject_cast<const QFileDevice*>(&device);
        file && file->error() != QFileDevice::NoError)
        throw Failure(file->errorString());
    line += QString(utf8.decode(QByteArray())); // a sequence cut at the end of the file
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

QStringList readInputFile(const QString& path) {
    QFile file;
    const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    try {
        if (!opened)
            throw Failure(file.errorString());
        return readInputLines(file);
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("не удалось прочитать файл %1: %2")
                          .arg(path == u"-" ? QStringLiteral("стандартного ввода") : path,
                               failure.message()));
    }
}
