// The cookie store over any Set-Cookie lines: filed and dumped for the host, every cookie sent is
// "name=value;".
#include "FuzzInput.h"

#include "cookies/CookieMan.h"
#include "http/TSslHttpCli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSslHttpCli http;
    http.HostName = QStringLiteral("www.site.test");
    TCookieMan cookies;
    for (const QString& line : QString::fromUtf8(bytesOf(data, size)).split(u'\n')) {
        http.RcvdHeader << QStringLiteral("Set-Cookie: ") + line;
        cookies.storeCookies(http);
    }
    const QString sent = cookies.dumpCookies(QStringLiteral("www.site.test"));
    FUZZ_REQUIRE(sent.isEmpty() || sent.endsWith(u';'));
    return 0;
}
