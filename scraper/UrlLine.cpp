/*
 * Trims before testing, so a line of blanks stays empty and gains no prefix.
 */
#include "scraper/UrlLine.h"

#include "text/TextEdits.h"

QString urlOfLine(const QString& line) {
    QString url = text::trimBlanks(line);
    if (!url.isEmpty() && !url.startsWith(u"http"))
        url = QStringLiteral("http://") + url;
    return url;
}
