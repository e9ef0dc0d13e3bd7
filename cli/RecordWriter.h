#pragma once

#include "run/RunEvents.h"

#include <QIODevice>
#include <QString>

#include <optional>
#include <vector>

// Writes one record per URL line to the output and flushes it at once, so that a reader can
// follow the output and an interrupted run keeps every line it finished. Throws Failure when the
// output cannot take a record.
class RecordWriter {
public:
    enum class Format {
        Csv,   // RFC 4180, UTF-8, a header line: the line as typed, the URL as fetched, the keys
        Jsonl, // {"line": ..., "url": ..., "keys": [...], "hits": [{"key", "page", "context"}],
               //  "error": ... for a failed site}
        Excel, // exactly the bytes of the window's spreadsheet export
        Hits,  // CSV as Csv, a row per key and page: line, URL, key, page, context
        Xlsx,  // an .xlsx workbook (XlsxExport), written whole once the run has ended
    };

    // A format by the name the command line gives it ("csv", "jsonl", "excel", "hits"), and back.
    [[nodiscard]] static std::optional<Format> formatNamed(QStringView name);
    [[nodiscard]] static QString nameOf(Format format);

    // Whether the records of format show the words around each hit.
    [[nodiscard]] static bool writesWordsAround(Format format);

    RecordWriter(QIODevice& output, Format format);

    // Each throws Failure when the output cannot take the record.
    void writeHeader();
    void write(const LineFinished& line);
    // The lines of an Xlsx output, kept for the workbook that the run's end writes.
    [[nodiscard]] const std::vector<LineFinished>& gathered() const { return gathered_; }
    // Whether the output is a pipe whose reader has gone (`... | head`).
    [[nodiscard]] bool outputClosed() const { return outputClosed_; }

    // A record of the jsonl format read back as the line it was written from (its index given),
    // or none when it is not one.
    [[nodiscard]] static std::optional<LineFinished> readJsonl(const QByteArray& record, int index);

private:
    void put(const QByteArray& bytes);

    QIODevice& output_;
    Format format_;
    bool outputClosed_ = false;
    std::vector<LineFinished> gathered_;
};
