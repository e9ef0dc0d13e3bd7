#include "scraper/UrlLine.h"

#include "text/StrUtils.h"

QString urlOfLine(const QString& line) {
    QString url = trimBlanks(line);
    if (!url.isEmpty() && !url.startsWith(u"http"))
        url = QStringLiteral("http://") + url;
    return url;
}
