// Page decoding and declared charsets over any bytes: the first line of the input is the
// Content-Type header, the rest the body. A page is never decoded to nothing but an empty one,
// and every label that names a charset decodes any bytes.
#include "FuzzInput.h"

#include "scraper/PageFetch.h"
#include "text/DeclaredCharset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = bytesOf(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QString contentType =
        QString::fromLatin1(lineEnd < 0 ? QByteArray() : input.first(lineEnd));
    const QByteArray body = lineEnd < 0 ? input : input.sliced(lineEnd + 1);
    const QString text = decodePage(body, contentType);
    FUZZ_REQUIRE(body.isEmpty() || !text.isEmpty());
    const DeclaredCharset declared(contentType);
    if (declared.reading() == DeclaredCharset::Reading::Charset)
        FUZZ_REQUIRE(body.isEmpty() || !declared.decode(body).isEmpty());
    (void)metaCharset(QString::fromLatin1(body));
    return 0;
}
