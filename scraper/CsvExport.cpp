/*
 * Names the export file, builds its lines and writes them one by one, each encoded on its own. The
 * header and the rows share csvLine(), so their layout cannot drift apart. The first failure ends
 * the writing with an exception.
 */
#include "scraper/CsvExport.h"

#include "text/CodePage.h"
#include "text/Failure.h"

#include <QFile>

namespace {

QString csvLine(const QString& first, const QString& second, const QString& third) {
    return u'"' + first + QStringLiteral("\";\"") + second + QStringLiteral("\";\"") + third +
           QStringLiteral("\"\r\n");
}

} // namespace

QString resultsCsvLine(const QString& origUrl, const QString& urlParsed, const QString& found) {
    return csvLine(origUrl, urlParsed, QString(found).replace(u',', u'|'));
}

QStringList resultsCaptions() {
    return {QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
            QStringLiteral("Найденные ключи")};
}

QString resultsCsvHeader() {
    const QStringList captions = resultsCaptions();
    return csvLine(captions[0], captions[1], captions[2]);
}

QString exportFileName(const QDateTime& when) {
    // The single quotes keep the letters of the name from being read as format codes, such as s
    // for seconds. A time of 7:08:09 ends the name in 070809.
    return when.toString(QStringLiteral("'results-'yyyyMMddHHmmss'.csv'"));
}

void writeResultsCsv(const QString& path, const std::vector<LineFinished>& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    const auto write = [&](const QString& line) {
        const QByteArray bytes = windows1251().encode(line);
        if (file.write(bytes) != bytes.size())
            throw Failure(QStringLiteral("Stream write error"));
    };
    write(resultsCsvHeader());
    for (const LineFinished& line : lines)
        write(resultsCsvLine(line.line, line.url, line.foundText()));
    // QFile buffers what it is given, so a full disk may show only here, after every write has
    // seemed to succeed.
    if (!file.flush())
        throw Failure(QStringLiteral("Stream write error"));
    // close() returns nothing; error() is the way to learn that it failed.
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Stream write error"));
}
