#include "cli/RecordWriter.h"

#include "cli/Csv.h"
#include "scraper/CsvExport.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonArray jsonHits(const std::vector<KeyHit>& hits) {
    QJsonArray array;
    for (const KeyHit& hit : hits)
        array.append(QJsonObject{{QStringLiteral("key"), hit.key},
                                 {QStringLiteral("page"), hit.page},
                                 {QStringLiteral("context"), hit.context}});
    return array;
}

} // namespace

namespace {

constexpr struct {
    QStringView name;
    RecordWriter::Format format;
} FormatNames[] = {{u"csv", RecordWriter::Format::Csv},
                   {u"jsonl", RecordWriter::Format::Jsonl},
                   {u"excel", RecordWriter::Format::Excel},
                   {u"hits", RecordWriter::Format::Hits}};

} // namespace

std::optional<RecordWriter::Format> RecordWriter::formatNamed(QStringView name) {
    for (const auto& known : FormatNames)
        if (known.name == name)
            return known.format;
    return std::nullopt;
}

QString RecordWriter::nameOf(Format format) {
    for (const auto& known : FormatNames)
        if (known.format == format)
            return known.name.toString();
    return {};
}

bool RecordWriter::writesWordsAround(Format format) {
    return format == Format::Jsonl || format == Format::Hits;
}

RecordWriter::RecordWriter(QIODevice& output, Format format) : output_(output), format_(format) {}

void RecordWriter::writeHeader() {
    switch (format_) {
    case Format::Csv:
        put(csvRecord(resultsCaptions()).toUtf8());
        break;
    case Format::Hits:
        put(csvRecord(resultsCaptions().mid(0, 2) + QStringList{QStringLiteral("Ключ"),
                                                                QStringLiteral("Страница"),
                                                                QStringLiteral("Слова вокруг")})
                .toUtf8());
        break;
    case Format::Jsonl:
        break;
    case Format::Excel:
        put(windows1251().encode(resultsCsvHeader()));
        break;
    }
}

void RecordWriter::write(const LineFinished& line) {
    switch (format_) {
    case Format::Csv:
        put(csvRecord({line.line, line.url, line.foundText()}).toUtf8());
        break;
    case Format::Hits: {
        QString rows;
        for (const KeyHit& hit : line.hits)
            rows += csvRecord({line.line, line.url, hit.key, hit.page, hit.context});
        if (!rows.isEmpty())
            put(rows.toUtf8());
        break;
    }
    case Format::Jsonl: {
        QJsonObject record{{QStringLiteral("line"), line.line},
                           {QStringLiteral("url"), line.url},
                           {QStringLiteral("keys"), QJsonArray::fromStringList(line.found)},
                           {QStringLiteral("hits"), jsonHits(line.hits)}};
        if (line.failure)
            record.insert(QStringLiteral("error"), *line.failure);
        if (!line.rendered.isEmpty())
            record.insert(QStringLiteral("rendered"), QJsonArray::fromStringList(line.rendered));
        put(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        break;
    }
    case Format::Excel:
        put(windows1251().encode(resultsCsvLine(line.line, line.url, line.foundText())));
        break;
    }
}

std::optional<LineFinished> RecordWriter::readJsonl(const QByteArray& record, int index) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !object.value(u"line").isString() ||
        !object.value(u"url").isString() || !object.value(u"keys").isArray())
        return std::nullopt;
    LineFinished line;
    line.index = index;
    line.line = object.value(u"line").toString();
    line.url = object.value(u"url").toString();
    for (const QJsonValue key : object.value(u"keys").toArray())
        line.found << key.toString();
    for (const QJsonValue hit : object.value(u"hits").toArray()) {
        const QJsonObject fields = hit.toObject();
        line.hits.push_back({fields.value(u"key").toString(), fields.value(u"page").toString(),
                             fields.value(u"context").toString()});
    }
    if (object.contains(u"error"))
        line.failure = object.value(u"error").toString();
    return line;
}

void RecordWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size())
        throw Failure(output_.errorString());
    if (auto* file = qobject_cast<QFileDevice*>(&output_); file && !file->flush())
        throw Failure(file->errorString());
}
