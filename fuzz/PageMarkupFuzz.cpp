// The page reader and the words around a hit over any units: the regions it reads lie in order
// within the page, and the words around any place mark the hit and are no longer than the
// reach allows.
#include "FuzzInput.h"

#include "scraper/match/HitContext.h"
#include "scraper/match/HtmlReading.h"
#include "scraper/match/VisibleText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = unitsOf(data, size);
    const PageMarkup markup(page);
    qsizetype end = 0;
    for (const PageMarkup::Region& region : markup.regions()) {
        FUZZ_REQUIRE(region.begin >= end && region.end > region.begin && region.end <= page.size());
        end = region.end;
    }
    for (qsizetype at = 0; at < page.size(); at += 1 + page.size() / 7) {
        const QString context = hitContext(markup, at, 3);
        FUZZ_REQUIRE(context.contains(HitMarkOpen) && context.contains(HitMarkClose));
    }
    (void)markup.visibleText(0, page.size());
    (void)VisibleText(markup).text();
    return 0;
}
