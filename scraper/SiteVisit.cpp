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
    outcome.rendered = rendered_;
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
    QString page = fetchPage(client_.localhttp, url, [this] {
        run_.checkStop();
        run_.startKeywordLinesRead();
    });
    if (client_.rendering && client_.rendering->wants(page))
        return rendered(url, std::move(page));
    return page;
}

namespace {

// The cookies of a Cookie header value, as name and value.
std::vector<std::pair<QString, QString>> cookiePairs(const QString& header) {
    std::vector<std::pair<QString, QString>> cookies;
    for (const QString& cookie : header.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const qsizetype equals = cookie.indexOf(u'=');
        if (equals > 0)
            cookies.emplace_back(cookie.first(equals), cookie.sliced(equals + 1));
    }
    return cookies;
}

} // namespace

// The page is opened where the fetch's redirects led, with the run's User-Agent and the cookies
// the run holds for its host; the browser's trouble leaves the fetched page to be read.
QString SiteVisit::rendered(const QString& url, QString fetched) {
    const TSslHttpCli& http = client_.localhttp;
    PageRendering::Outcome outcome =
        client_.rendering->render(renderTab_, http.finalUrl, http.Agent,
                                  cookiePairs(cookieHeaderValue(client_.CookieMan, http.HostName)),
                                  [this] { run_.checkStop(); });
    if (outcome.dom) {
        report(PageRendered{lineIndex_, url, {}, false});
        rendered_ << url;
        return std::move(*outcome.dom);
    }
    if (outcome.failure)
        report(PageRendered{lineIndex_, url, std::move(outcome.failure), outcome.browserLost});
    return fetched;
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
