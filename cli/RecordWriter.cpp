/*
 * Turns finished lines into records of one chosen format and hands their bytes to the output
 * device. The header, if wanted, has to be written before the first record, as nothing here keeps
 * track of it. Formats written as they go pass through put, which flushes each record and undoes a
 * partial one where it can; Xlsx lines are gathered in memory instead. Reading a jsonl record back
 * is the reverse of writing one, so a field changed in one has to be changed in the other.
 */
#include "cli/RecordWriter.h"

#include "cli/Csv.h"
#include "report/CsvExport.h"
#include "report/LogFile.h"
#include "run/KeyHitsJson.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include "text/JsonText.h"
#include <cerrno>

#include <unistd.h>

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A line's jsonl record: its fields in the order of their names, as a JSON object keeps them.
QByteArray jsonRecord(const LineFinished& line) {
    // Built by hand, so the order of names and the commas are kept here: "hits" is always present,
    // which is why "error" can end with a comma and later fields begin with one. A new field goes
    // in at its alphabetical place.
    QByteArray record = "{";
    if (line.failure) {
        record += "\"error\":";
        json::appendString(record, *line.failure);
        record += ',';
    }
    record += "\"hits\":";
    appendKeyHits(record, line.hits);
    record += ",\"keys\":";
    json::appendStringArray(record, line.found);
    record += ",\"line\":";
    json::appendString(record, line.line);
    if (!line.rendered.isEmpty()) {
        record += ",\"rendered\":";
        json::appendStringArray(record, line.rendered);
    }
    record += ",\"url\":";
    json::appendString(record, line.url);
    record += "}\n";
    return record;
}

} // namespace

namespace {

// Serves both directions, name to format and back. Names are compared exactly, so "CSV" is
// unknown.
constexpr struct {
    QStringView name;
    RecordWriter::Format format;
} FormatNames[] = {{u"csv", RecordWriter::Format::Csv},
                   {u"jsonl", RecordWriter::Format::Jsonl},
                   {u"excel", RecordWriter::Format::Excel},
                   {u"hits", RecordWriter::Format::Hits},
                   {u"xlsx", RecordWriter::Format::Xlsx}};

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
    return format == Format::Jsonl || format == Format::Hits || format == Format::Xlsx;
}

RecordWriter::RecordWriter(QIODevice& output, Format format) : output_(output), format_(format) {}

void RecordWriter::writeHeader() {
    switch (format_) {
    case Format::Csv:
        put(csvRecord(resultsCaptions()).toUtf8());
        break;
    case Format::Hits:
        // The first two captions are shared with the results table; the five columns match the
        // fields that write gives for each hit.
        put(csvRecord(resultsCaptions().mid(0, 2) + QStringList{QStringLiteral("Ключ"),
                                                                QStringLiteral("Страница"),
                                                                QStringLiteral("Слова вокруг")})
                .toUtf8());
        break;
    case Format::Jsonl:
    case Format::Xlsx:
        break;
    case Format::Excel:
        put(windows1251().encode(resultsCsvHeader()));
        break;
    }
}

void RecordWriter::write(const LineFinished& line) {
    switch (format_) {
    case Format::Csv:
        put(csvRecord({line.line, line.url, line.foundText(), failureColumn(line.failure)})
                .toUtf8());
        break;
    case Format::Hits: {
        // One row per hit, so a line without hits leaves no trace in this format. The rows go out
        // in one put, so a failed write does not keep only some of a line's hits in a file.
        QString rows;
        for (const KeyHit& hit : line.hits)
            rows += csvRecord({line.line, line.url, hit.key, hit.page, hit.context});
        if (!rows.isEmpty())
            put(rows.toUtf8());
        break;
    }
    case Format::Jsonl:
        put(jsonRecord(line));
        break;
    case Format::Excel:
        put(windows1251().encode(
            resultsCsvLine(line.line, line.url, line.foundText(), failureColumn(line.failure))));
        break;
    case Format::Xlsx:
        gathered_.push_back(line);
        break;
    }
}

std::optional<LineFinished> RecordWriter::readJsonl(const QByteArray& record, int index) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    const QJsonObject object = document.object();
    // Only "line", "url" and "keys" are required; missing "hits" or "rendered" are read as empty
    // lists. Text that is JSON but not an object gives an empty object and fails here too.
    if (error.error != QJsonParseError::NoError || !object.value(u"line").isString() ||
        !object.value(u"url").isString() || !object.value(u"keys").isArray())
        return std::nullopt;
    LineFinished line;
    line.index = index;
    line.line = object.value(u"line").toString();
    line.url = object.value(u"url").toString();
    for (const QJsonValue key : object.value(u"keys").toArray())
        line.found << key.toString();
    line.hits = keyHitsFrom(object.value(u"hits").toArray());
    for (const QJsonValue page : object.value(u"rendered").toArray())
        line.rendered << page.toString();
    // The key's presence decides, not its text: an empty error still marks the line as failed.
    if (object.contains(u"error"))
        line.failure = object.value(u"error").toString();
    return line;
}

// A record is written whole or not at all: a file that took part of it is cut back to the records
// before it (which a resumed run then goes on from), and the failure names the file and the cause.
void RecordWriter::put(const QByteArray& bytes) {
    auto* file = qobject_cast<QFileDevice*>(&output_);
    // Each earlier record was flushed, so this position is where the whole records end. If 300
    // bytes are written and the next record stops after 40, the file is cut from 340 back to 300.
    // A pipe cannot be cut and gets -1.
    const qint64 start = file && !file->isSequential() ? file->pos() : -1;
    // Cleared so that an error left by an earlier call is not taken for the cause, and copied
    // below before ftruncate can change it.
    errno = 0;
    if (output_.write(bytes) != bytes.size() || (file && !file->flush())) {
        const int error = errno;
        // Set before the throw, so whoever catches the Failure can ask whether the reader has
        // merely gone.
        outputClosed_ = error == EPIPE;
        if (start >= 0) {
            // What the file took of the record goes; should that fail too, --resume cuts it.
            [[maybe_unused]] const int cut = ::ftruncate(file->handle(), start);
        }
        const QString cause = writeFailureCause(error);
        if (cause.isEmpty() || !file)
            throw Failure(output_.errorString());
        throw Failure(
            cause + QStringLiteral(": ") +
            (file->fileName().isEmpty() ? QStringLiteral("стандартный вывод") : file->fileName()));
    }
}
