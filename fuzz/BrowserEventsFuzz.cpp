// The browser's pipe messages, as the page load reads them: any sequence of JSON events (one a
// line) leaves the page's activity settled or not, never broken.
#include "FuzzInput.h"

#include "render/PageActivity.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PageActivity page(QStringLiteral("main"), {});
    for (const QByteArray& message : bytesOf(data, size).split('\0'))
        page.take(QJsonDocument::fromJson(message).object());
    (void)page.quietFor(std::chrono::seconds(0));
    return 0;
}
