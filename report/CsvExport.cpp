#include "report/CsvExport.h"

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
    return when.toString(QStringLiteral("'results-'yyyyMMddHHmmss'.csv'"));
}

namespace {

// The lines, each with its line end, in Windows-1251 without a byte-order mark.
void writeSpreadsheetLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    for (const QString& line : lines) {
        const QByteArray bytes = windows1251().encode(line);
        if (file.write(bytes) != bytes.size())
            throw Failure(QStringLiteral("Stream write error"));
    }
    if (!file.flush())
        throw Failure(QStringLiteral("Stream write error"));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Stream write error"));
}

} // namespace

void writeResultsCsv(const QString& path, const std::vector<LineFinished>& lines) {
    QStringList text{resultsCsvHeader()};
    for (const LineFinished& line : lines)
        text << resultsCsvLine(line.line, line.url, line.foundText());
    writeSpreadsheetLines(path, text);
}

void writeTableCsv(const QString& path, const QList<QStringList>& rows) {
    QStringList text;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& field : row)
            fields << u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
        text << fields.join(u';') + QStringLiteral("\r\n");
    }
    writeSpreadsheetLines(path, text);
}
