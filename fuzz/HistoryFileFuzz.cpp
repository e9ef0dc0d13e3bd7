// A history file of any bytes is opened and listed, or refused with a failure: never a crash, and
// a refused file is left as it was.
#include "FuzzInput.h"

#include "history/HistoryDatabase.h"
#include "text/Failure.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QString::fromLatin1(suffix));
    const QByteArray bytes = bytesOf(data, size);
    {
        QFile file(path);
        FUZZ_REQUIRE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    std::unique_ptr<HistoryDatabase> history;
    try {
        history = std::make_unique<HistoryDatabase>(path);
    } catch (const Failure&) {
        QFile file(path);
        FUZZ_REQUIRE(file.open(QIODevice::ReadOnly) && file.readAll() == bytes);
        return 0;
    }
    try {
        for (const RunSummary& run : history->runs())
            (void)history->lines(run.id);
    } catch (const Failure&) {
        // a file taken as it is can still hold damage where nothing had to read it
    }
    return 0;
}
