// The command line's input lines do not depend on where the pieces of a pipe fall: the bytes read
// whole and read in pieces of any size give the same lines.
#include "FuzzInput.h"

#include "report/InputLines.h"
#include "support/PipeInPieces.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 7;
    const QByteArray bytes = bytesOf(data + 1, size - 1);
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    PipeInPieces pieces(bytes, piece);
    FUZZ_REQUIRE(readInputLines(whole) == readInputLines(pieces));
    return 0;
}
