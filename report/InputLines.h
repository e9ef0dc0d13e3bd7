#pragma once

#include <QIODevice>
#include <QStringList>

// The most a list file may hold: a URL list, and the keyword lines, which every page is scanned
// for.
inline constexpr qint64 MaxListBytes = qint64(1) << 30;
inline constexpr qint64 MaxKeywordBytes = qint64(64) << 20;

// The lines of a text read as the window reads pasted text: UTF-8 (a byte-order mark skipped,
// invalid bytes as U+FFFD), or UTF-16 in either byte order (by its byte-order mark, or by the
// NUL halves of its units where it has none), split at CR LF, a lone CR or a lone LF, a final line
// break adding no line. Read in pieces, so that a large file is never held as bytes and lines at
// once. Throws Failure with the device's reason when reading fails, and once more than maxBytes
// came (an endless pipe, say).
[[nodiscard]] QStringList readInputLines(QIODevice& device, qint64 maxBytes = MaxListBytes);

// The lines of a file read so, "-" being standard input. Throws Failure with a message that names
// the file («не удалось прочитать файл …: …») when it cannot be read.
[[nodiscard]] QStringList readInputFile(const QString& path, qint64 maxBytes = MaxListBytes);

// Whether every line is blank (only code units up to U+0020): the window's test of an empty list.
[[nodiscard]] bool allBlank(const QStringList& lines);
