#include "cli/RecordWriter.h"

#include "scraper/CsvExport.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A field of RFC 4180: quoted when it holds a comma, a double quote or a line break.
QString csvField(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') &&
        !value.contains(u'\n'))
        return value;
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csvRecord(const QString& line, const QString& url, const QString& found) {
    return csvField(line) + u',' + csvField(url) + u',' + csvField(found) + QStringLiteral("\r\n");
}

} // namespace

RecordWriter::RecordWriter(QIODevice& output, Format format) : output_(output), format_(format) {}

void RecordWriter::writeHeader() {
    switch (format_) {
    case Format::Csv:
        put(csvRecord(QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
                      QStringLiteral("Найденные ключи"))
                .toUtf8());
        break;
    case Format::Jsonl:
        break;
    case Format::Excel:
        put(windows1251().encode(resultsCsvHeader()));
        break;
    }
}

void RecordWriter::write(const QString& line, const QString& url, const QStringList& found) {
    switch (format_) {
    case Format::Csv:
        put(csvRecord(line, url, found.join(u',')).toUtf8());
        break;
    case Format::Jsonl: {
        QJsonArray keys;
        for (const QString& key : found)
            keys.append(key);
        const QJsonObject record{{QStringLiteral("line"), line},
                                 {QStringLiteral("url"), url},
                                 {QStringLiteral("keys"), keys}};
        put(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        break;
    }
    case Format::Excel:
        put(windows1251().encode(resultsCsvLine(line, url, found.join(u','))));
        break;
    }
}

void RecordWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size())
        throw Failure(output_.errorString());
    if (auto* file = qobject_cast<QFileDevice*>(&output_); file && !file->flush())
        throw Failure(file->errorString());
}
