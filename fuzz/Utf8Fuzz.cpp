// UTF-8 decoding against Qt's stateless decoder (a byte-order mark kept), the second path it
// promises to equal; and the test for text only UTF-8 explains agrees with a round trip
// through it.
#include "FuzzInput.h"

#include "text/Utf8.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    QStringDecoder qt(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
    const QString expected = qt(bytes);
    FUZZ_REQUIRE(decodeUtf8(bytes) == expected);
    if (isMultiByteUtf8(bytes))
        FUZZ_REQUIRE(expected.toUtf8() == bytes);
    return 0;
}
