#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The time stamp in front of log lines: the locale's short date, then a blank and its long time
// (without a time-zone field) unless the time is exactly midnight to the second.
[[nodiscard]] QString formatLogTimeStamp(const QDateTime& when, const QLocale& locale);

// The locale the log is stamped in: the user's, but Russian where the system names none (C or
// POSIX), as the program speaks Russian.
[[nodiscard]] QLocale logLocaleOf(const QLocale& system);

// The time stamp for now, or for a moment in milliseconds since the epoch, in logLocaleOf the
// user's locale.
[[nodiscard]] QString logTimeStamp();
[[nodiscard]] QString logTimeStamp(qint64 msecsSinceEpoch);

// A log line: the time stamp for now, ": " and the text.
[[nodiscard]] QString stampedLogLine(const QString& text);
