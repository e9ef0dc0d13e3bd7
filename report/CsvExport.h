#pragma once

#include "run/RunEvents.h"

#include <QDateTime>
#include <QString>

// "results-YYYYMMDDhhmmss.csv" for a local time.
[[nodiscard]] QString exportFileName(const QDateTime& when);

// One line of the spreadsheet export, line end included, before it is encoded in Windows-1251:
// four double-quoted fields separated by ";", the found keys with "," turned into "|", and the
// failure's text (a double quote in it doubled). Called with the column captions, it gives the
// header line.
[[nodiscard]] QString resultsCsvLine(const QString& origUrl, const QString& urlParsed,
                                     const QString& found, const QString& failure);
[[nodiscard]] QString resultsCsvHeader();
// The captions of the results' four columns, for every format that has them.
[[nodiscard]] QStringList resultsCaptions();
// What the results' «Ошибка» column says of a line: empty when nothing failed.
[[nodiscard]] QString failureColumn(const FailureMessage& failure);

// Writes the results of the last run for a spreadsheet: a header line and one line per URL line,
// four double-quoted fields separated by ";" (the found keys with "," turned into "|"), nothing
// escaped but the failure's double quotes, CR LF after every line, Windows-1251 without a
// byte-order mark. Throws Failure when the file cannot be created or written; what was written
// stays on disk.
void writeResultsCsv(const QString& path, const std::vector<LineFinished>& lines);

// Writes a table for a spreadsheet as the results are written, its first row the captions; each
// field double-quoted, a double quote in it doubled.
void writeTableCsv(const QString& path, const QList<QStringList>& rows);
