#include "scraper/SiteVisit.h"

#include "links/SiteLinks.h"
#include "scraper/PageFetch.h"
#include "scraper/RunEvents.h"
#include "scraper/match/HitContext.h"
#include "text/Failure.h"

SiteVisit::SiteVisit(VisitRun& run, SiteClient& client, const TStringList& priorityMarkers,
                     int lineIndex)
    : run_(run), client_(client), priorityMarkers_(priorityMarkers), lineIndex_(lineIndex) {}

void SiteVisit::report(auto what) {
    std::vector<RunEvent> events;
    events.push_back(eventNow(std::move(what)));
    run_.report(std::move(events));
}

SiteVisit::Outcome SiteVisit::visit(const QString& url) {
    FoundKeys found;
    Outcome outcome;
    run_.checkStop(); // before a site
    report(PageStarted{lineIndex_, url, true});
    client_.siteLinks.clear();
    bool startPageEnded = false;
    try {
        const QString startPage = fetch(url); // stop check inside the fetch
        if (run_.pageLimit() > 1)
            CollectSiteLinks(ExtractHost(url), startPage, client_.siteLinks, priorityMarkers_);
        ScanKeywords(url, startPage, found, outcome.hits, true);
        startPageEnded = true;
        scanFurtherPages(found, outcome.hits);
        found.removeLineBreaks();
    } catch (const std::exception& failure) {
        run_.waitAfterFailure();
        outcome.failure = failureMessage(failure);
        if (!startPageEnded)
            report(PageEnded{lineIndex_, url, true, outcome.failure});
    }
    outcome.found = found.keys();
    return outcome;
}

void SiteVisit::scanFurtherPages(FoundKeys& found, std::vector<KeyHit>& hits) {
    const int limit = run_.pageLimit();
    for (int p = 1; p <= limit - 1; ++p) {
        if (client_.siteLinks.count() < p)
            break;
        const QString link = client_.siteLinks[p - 1];
        run_.checkStop(); // before a further page
        report(PageStarted{lineIndex_, link, false});
        try {
            ScanKeywords(link, fetch(link), found, hits, false); // stop check inside the fetch
        } catch (const std::exception& failure) {
            run_.waitAfterFailure();
            report(PageEnded{lineIndex_, link, false, failureMessage(failure)});
        }
    }
}

QString SiteVisit::fetch(const QString& url) {
    return fetchPage(client_.localhttp, url, [this] {
        run_.checkStop();
        run_.startKeywordLinesRead();
    });
}

void SiteVisit::ScanKeywords(const QString& pageUrl, const QString& pageText, FoundKeys& found,
                             std::vector<KeyHit>& hits, bool startPage) {
    std::vector<RunEvent> events;
    PageText page(pageText);
    for (const KeywordScan::Hit& hit : client_.scan.hits(run_.keywordLines(), page)) {
        const QString context = hitContext(page.markup(), hit.at, hit.length);
        events.push_back(eventNow(KeyFound{lineIndex_, hit.key, pageUrl}));
        hits.push_back({hit.key, pageUrl, context});
        found.add(hit.key);
    }
    events.push_back(eventNow(PageEnded{lineIndex_, pageUrl, startPage, {}}));
    run_.report(std::move(events));
}
