#include "report/CsvExport.h"

#include "text/CodePage.h"
#include "text/Failure.h"
#include "text/TextEdits.h"

#include <QFile>

namespace {

QString csvLine(const QStringList& fields) {
    return u'"' + fields.join(QStringLiteral("\";\"")) + QStringLiteral("\"\r\n");
}

} // namespace

QString resultsCsvLine(const QString& origUrl, const QString& urlParsed, const QString& found,
                       const QString& failure) {
    return csvLine({origUrl, urlParsed, QString(found).replace(u',', u'|'),
                    QString(failure).replace(u'"', QStringLiteral("\"\""))});
}

QStringList resultsCaptions() {
    return {QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
            QStringLiteral("Найденные ключи"), QStringLiteral("Ошибка")};
}

QString resultsCsvHeader() {
    return csvLine(resultsCaptions());
}

QString failureColumn(const FailureMessage& failure) {
    if (!failure)
        return {};
    return failure->isEmpty() ? QStringLiteral("ошибка без описания")
                              : text::replaceLineBreaks(*failure, u" ");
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
        text << resultsCsvLine(line.line, line.url, line.foundText(), failureColumn(line.failure));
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
