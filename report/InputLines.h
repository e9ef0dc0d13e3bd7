#pragma once

#include <QIODevice>
#include <QStringList>

// The lines of a text read as the window reads pasted text: UTF-8 (a byte-order mark skipped,
// invalid bytes as U+FFFD), or UTF-16 in either byte order (by its byte-order mark, or by the
// NUL halves of its units where it has none), split at CR LF, a lone CR or a lone LF, a final line
// break adding no line. Read in pieces, so that a large file is never held as bytes and lines at
// once. Throws Failure with the device's reason when reading fails.
[[nodiscard]] QStringList readInputLines(QIODevice& device);

// The lines of a file read so, "-" being standard input. Throws Failure with a message that names
// the file («не удалось прочитать файл …: …») when it cannot be read.
[[nodiscard]] QStringList readInputFile(const QString& path);

// Whether every line is blank (only code units up to U+0020): the window's test of an empty list.
[[nodiscard]] bool allBlank(const QStringList& lines);
