#pragma once

#include <QString>
#include <QStringList>

// Writes the lines, each followed by CR LF, in the ANSI code page without a byte-order mark,
// replacing any file of that name. Returns the reason when the file cannot be written, else an
// empty text.
[[nodiscard]] QString writeLinesFile(const QString& path, const QStringList& lines);
