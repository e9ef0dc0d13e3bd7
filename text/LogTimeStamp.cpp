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

QLocale logLocaleOf(const QLocale& system) {
    return system.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia) : system;
}

QString logTimeStamp() {
    return logTimeStamp(QDateTime::currentMSecsSinceEpoch());
}

QString logTimeStamp(qint64 now) {
    // Formatting through the locale costs far more than the rest of a log line, and the stamp
    // changes once a second: each thread formats it again only when the second or the locale
    // changes, or every time when the locale's time shows fractions of a second.
    struct Cache {
        qint64 second = -1;
        QString localeName;
        QString stamp;
    };
    thread_local Cache cache;
    const QLocale locale = logLocaleOf(QLocale::system());
    if (now / 1000 == cache.second && locale.name() == cache.localeName)
        return cache.stamp;
    const QString stamp = formatLogTimeStamp(QDateTime::fromMSecsSinceEpoch(now), locale);
    const bool wholeSeconds = !longTimeFormatWithoutZone(locale).contains(u'z');
    cache = {wholeSeconds ? now / 1000 : -1, locale.name(), stamp};
    return stamp;
}

QString stampedLogLine(const QString& text) {
    return logTimeStamp() + QStringLiteral(": ") + text;
}
