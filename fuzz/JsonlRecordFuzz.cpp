// A jsonl record read back: whatever reads as a record writes as one that reads back the same.
#include "FuzzInput.h"

#include "cli/RecordWriter.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<LineFinished> line = RecordWriter::readJsonl(bytesOf(data, size), 0);
    if (!line)
        return 0;
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    RecordWriter(written, RecordWriter::Format::Jsonl).write(*line);
    const std::optional<LineFinished> again = RecordWriter::readJsonl(written.data().trimmed(), 0);
    FUZZ_REQUIRE(again && again->line == line->line && again->url == line->url &&
                 again->found == line->found && again->hits == line->hits &&
                 again->failure == line->failure && again->rendered == line->rendered);
    return 0;
}
