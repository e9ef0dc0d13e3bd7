#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The time stamp in front of log lines: the locale's short date, then a blank and its long time
// (without a time-zone field) unless the time is exactly midnight to the second.
[[nodiscard]] QString formatLogTimeStamp(const QDateTime& when, const QLocale& locale);

// The time stamp for now, or for a moment in milliseconds since the epoch, in the user's locale.
[[nodiscard]] QString logTimeStamp();
[[nodiscard]] QString logTimeStamp(qint64 msecsSinceEpoch);

// A log line: the time stamp for now, ": " and the text.
[[nodiscard]] QString stampedLogLine(const QString& text);
