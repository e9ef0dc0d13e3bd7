#pragma once

#include <QString>
#include <QStringList>

// Writes the lines, each followed by CR LF, in the ANSI code page without a byte-order mark,
// replacing any file of that name, whole or not at all. Returns the reason when the file cannot
// be written («нет места на диске», ...), else an empty text.
[[nodiscard]] QString writeLinesFile(const QString& path, const QStringList& lines);

// Why a write failed, by its errno, as the reader of a message needs it («нет места на диске»);
// empty when errno says nothing.
[[nodiscard]] QString writeFailureCause(int error);
