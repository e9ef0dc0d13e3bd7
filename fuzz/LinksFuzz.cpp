// Anchor extraction, link collection and request URL encoding over any page: every link taken is
// a non-empty address, and encoding it for a request gives a non-empty one.
#include "FuzzInput.h"

#include "links/AnchorExtraction.h"
#include "links/SiteLinks.h"
#include "links/UrlEncoding.h"
#include "text/TStringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = QString::fromUtf8(bytesOf(data, size));
    TStringList anchors;
    ExtractLinks(page, u"http://site.test/a/b.html", anchors);
    for (int i = 0; i < anchors.count(); ++i)
        FUZZ_REQUIRE(!anchors[i].isEmpty());
    TStringList links;
    CollectSiteLinks(QStringLiteral("site.test"), page, links, TStringList());
    for (int i = 0; i < links.count(); ++i) {
        FUZZ_REQUIRE(!links[i].isEmpty());
        FUZZ_REQUIRE(!EncodeRequestUrl(links[i]).isEmpty());
    }
    (void)EncodeRequestUrl(page.left(4096));
    return 0;
}
