#include "text/LogTimeStamp.h"

namespace {

// The locale's long time format with its time-zone field ("t" runs outside quotes) removed.
QString longTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    return result.simplified();
}

} // namespace

QString formatLogTimeStamp(const QDateTime& when, const QLocale& locale) {
    QString stamp = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0, 0))
        stamp += u' ' + locale.toString(when.time(), longTimeFormatWithoutZone(locale));
    return stamp;
}

QString logTimeStamp() {
    return formatLogTimeStamp(QDateTime::currentDateTime(), QLocale::system());
}

QString stampedLogLine(const QString& text) {
    return logTimeStamp() + QStringLiteral(": ") + text;
}
