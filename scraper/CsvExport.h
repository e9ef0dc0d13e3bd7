#pragma once

#include "text/TStringList.h"

#include <QDateTime>
#include <QString>

// "results-YYYYMMDDhhmmss.csv" for a local time.
[[nodiscard]] QString exportFileName(const QDateTime& when);

// One line of the spreadsheet export, line end included, before it is encoded in Windows-1251:
// three double-quoted fields separated by ";", the found keys with "," turned into "|". Called
// with the three column captions, it gives the header line.
[[nodiscard]] QString resultsCsvLine(const QString& origUrl, const QString& urlParsed,
                                     const QString& found);
[[nodiscard]] QString resultsCsvHeader();

// Writes the results of the last run for a spreadsheet: a header line and one line per entry of
// origUrl, three double-quoted fields separated by ";" (the found keys with "," turned into
// "|"), nothing escaped, CR LF after every line, Windows-1251 without a byte-order mark. Throws
// Failure when the file cannot be created or written; what was written stays on disk.
void writeResultsCsv(const QString& path, const TStringList& origUrl, const TStringList& urlParsed,
                     const TStringList& found);
