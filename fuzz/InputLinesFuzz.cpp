// The command line's input lines do not depend on where the pieces of a pipe fall: the bytes read
// whole and read in pieces of any size give the same lines.
#include "FuzzInput.h"

#include "cli/InputLines.h"

#include <QBuffer>

namespace {

// A pipe's reading end: each read gives at most pieceBytes bytes.
class Pipe : public QIODevice {
public:
    Pipe(QByteArray bytes, qsizetype pieceBytes)
        : bytes_(std::move(bytes)), pieceBytes_(pieceBytes) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    [[nodiscard]] bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qsizetype count = std::min({qsizetype(maxSize), pieceBytes_, bytes_.size() - at_});
        std::copy_n(bytes_.constData() + at_, count, data);
        at_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qsizetype pieceBytes_;
    qsizetype at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 7;
    const QByteArray bytes = bytesOf(data + 1, size - 1);
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    Pipe pieces(bytes, piece);
    FUZZ_REQUIRE(readInputLines(whole) == readInputLines(pieces));
    return 0;
}
