#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

// Writes one record per URL line to the output and flushes it at once, so that a reader can
// follow the output and an interrupted run keeps every line it finished. Throws Failure when the
// output cannot take a record.
class RecordWriter {
public:
    enum class Format {
        Csv,   // RFC 4180, UTF-8, a header line: the line as typed, the URL as fetched, the keys
        Jsonl, // {"line": ..., "url": ..., "keys": [...]} per line, each key a keyword line found
        Excel, // exactly the bytes of the window's spreadsheet export
    };

    RecordWriter(QIODevice& output, Format format);

    void writeHeader();
    // found: the keys found, in first-found order.
    void write(const QString& line, const QString& url, const QStringList& found);

private:
    void put(const QByteArray& bytes);

    QIODevice& output_;
    Format format_;
};
