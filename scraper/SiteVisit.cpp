#include "scraper/SiteVisit.h"

#include "links/SiteLinks.h"
#include "run/RunEvents.h"
#include "scraper/PageFetch.h"
#include "scraper/StopRequested.h"
#include "scraper/match/HitContext.h"
#include "text/Failure.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>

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
    // However the visit ends, nothing of it is left running for the next one.
    const auto dropFetchAhead = qScopeGuard([this] {
        if (client_.ahead)
            client_.ahead->drop();
    });
    bool startPageEnded = false;
    try {
        FetchedPage startPage = taken(url, fetch(url)); // stop check inside the fetch
        const int limit = run_.pageLimit();
        if (limit > 1)
            CollectSiteLinks(ExtractHost(url), startPage.text, client_.siteLinks, priorityMarkers_,
                             schemeOfStartPage(url, client_.localhttp.finalUrl));
        fetchAhead(1, limit);
        ScanKeywords(url, startPage, found, outcome.hits, true);
        startPageEnded = true;
        scanFurtherPages(found, outcome.hits);
        findMinusOnlyKeys(found, outcome.hits);
        found.removeLineBreaks();
    } catch (const std::exception& failure) {
        if (!startPageEnded)
            reportTries(url);
        run_.waitAfterFailure();
        outcome.failure = failureMessage(failure);
        if (!startPageEnded)
            report(PageEnded{lineIndex_, url, true, outcome.failure, {}});
    }
    outcome.found = found.keys();
    outcome.rendered = rendered_;
    outcome.pages = int(pagesRead_.size());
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
            FetchedPage page = furtherPage(link); // stop check inside the fetch
            fetchAhead(p + 1, limit);
            ScanKeywords(link, page, found, hits, false);
        } catch (const std::exception& failure) {
            reportTries(link);
            run_.waitAfterFailure();
            report(PageEnded{lineIndex_, link, false, failureMessage(failure), {}});
        }
    }
}

// The further pages from p (1-based) on, as far as the page limit and the links reach, start on
// the fetching threads unless a chain of them is in hand. Their check points are the run's and the
// drop's; the keyword lines are asked for as each is taken.
void SiteVisit::fetchAhead(int p, int limit) {
    if (!client_.ahead || !client_.ahead->url().isEmpty())
        return;
    QStringList links;
    for (int q = p; q <= limit - 1 && q <= client_.siteLinks.count(); ++q)
        links << client_.siteLinks[q - 1];
    client_.ahead->start(links, [this](const QString& link, TSslHttpCli& http) {
        const auto checkPoint = [this] {
            client_.ahead->checkDropped();
            run_.checkStop();
        };
        checkPoint(); // before a further page
        return request(http, link, checkPoint, client_.ahead->chainStop(),
                       client_.scan.readsMarkup());
    });
}

FetchedPage SiteVisit::furtherPage(const QString& link) {
    if (client_.ahead) {
        if (client_.ahead->url() == link) {
            FetchedPage page = client_.ahead->take();
            run_.startKeywordLinesRead(); // the lines as they stand once the request has returned
            return taken(link, std::move(page));
        }
        client_.ahead->drop(); // the client fetches one page at a time
    }
    return taken(link, fetch(link));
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

FetchedPage SiteVisit::fetch(const QString& url) {
    return fetch(
        url,
        [this] {
            run_.checkStop();
            run_.startKeywordLinesRead();
        },
        run_.stopToken());
}

FetchedPage SiteVisit::fetch(const QString& url, const std::function<void()>& afterRequest,
                             std::stop_token stop) {
    return request(client_.localhttp, url, afterRequest, std::move(stop), false)(client_.body);
}

FetchAhead::Reading SiteVisit::request(TSslHttpCli& http, const QString& url,
                                       const std::function<void()>& afterRequest,
                                       std::stop_token stop, bool readMarkup) {
    requestTrying(http, url, stop);
    afterRequest();
    std::optional<BrowserOpening> opening;
    if (client_.rendering)
        opening = BrowserOpening{http.finalUrl, http.Agent,
                                 cookiePairs(client_.cookieHeaderFor(http.HostName))};
    return [this, url, contentType = http.ContentType, opening = std::move(opening),
            stop = std::move(stop), readMarkup](const QByteArray& body) {
        FetchedPage page{decodePage(body, contentType), {}, {}};
        if (opening && client_.rendering->wants(page.text))
            rendered(url, *opening, page, stop);
        if (readMarkup)
            (void)page.markup.emplace(page.text).regions();
        return page;
    };
}

// A failure worth trying again is tried again after 1, 2, 4 … seconds (or what the server's
// Retry-After asks, up to a minute); a stop ends a pause at once. The tries are reported in
// their page's place by the visit's thread (reportTries), as the request may run on another.
void SiteVisit::requestTrying(TSslHttpCli& http, const QString& url, const std::stop_token& stop) {
    for (int attempt = 1;; ++attempt) {
        try {
            requestPage(http, url);
            return;
        } catch (const Failure& failure) {
            if (attempt > client_.retries || !http.retryable)
                throw;
            const int pauseS = http.retryAfterS >= 0 ? std::min(http.retryAfterS, MaxRetryAfterS)
                                                     : 1 << std::min(attempt - 1, 6);
            {
                const std::lock_guard lock(triesMutex_);
                tries_.push_back(eventNow(RequestRetried{lineIndex_, url, attempt, client_.retries,
                                                         failure.message(), pauseS}));
            }
            std::mutex waiting;
            std::unique_lock lock(waiting);
            std::condition_variable_any().wait_for(lock, stop, std::chrono::seconds(pauseS),
                                                   [] { return false; });
            if (stop.stop_requested())
                throw StopRequested{};
        }
    }
}

void SiteVisit::reportTries(const QString& url) {
    std::vector<RunEvent> events;
    {
        const std::lock_guard lock(triesMutex_);
        const auto ofUrl = [&url](const RunEvent& event) {
            return std::get<RequestRetried>(event.what).url == url;
        };
        std::copy_if(tries_.begin(), tries_.end(), std::back_inserter(events), ofUrl);
        std::erase_if(tries_, ofUrl);
    }
    if (!events.empty())
        run_.report(std::move(events));
}

FetchedPage SiteVisit::taken(const QString& url, FetchedPage page) {
    reportTries(url);
    if (page.rendering) {
        if (!page.rendering->failure)
            rendered_ << url;
        report(std::move(*page.rendering));
    }
    return page;
}

// The browser's trouble leaves the fetched page to be read.
void SiteVisit::rendered(const QString& url, const BrowserOpening& opening, FetchedPage& page,
                         std::stop_token stop) {
    PageRendering::Outcome outcome = client_.rendering->render(
        renderTab_, opening.url, page.text, opening.userAgent, opening.cookies, stop);
    if (!outcome.dom && !outcome.failure && stop.stop_requested())
        run_.checkStop(); // the run's stop ended the rendering: it ends the visit here
    if (outcome.dom) {
        page.text = std::move(*outcome.dom);
        page.rendering = PageRendered{lineIndex_, url, {}, false, outcome.unfinishedAfterS};
    } else if (outcome.failure) {
        page.rendering =
            PageRendered{lineIndex_, url, std::move(outcome.failure), outcome.browserLost};
    }
}

void SiteVisit::ScanKeywords(const QString& pageUrl, FetchedPage& fetched, FoundKeys& found,
                             std::vector<KeyHit>& hits, bool startPage) {
    std::vector<RunEvent> events;
    PageText page(fetched.text, std::move(fetched.markup));
    for (const KeywordScan::Hit& hit : client_.scan.hits(run_.keywordLines(), page)) {
        if (hit.mention) {
            mentioned_.insert(hit.key);
            continue;
        }
        events.push_back(eventNow(KeyFound{lineIndex_, hit.key, pageUrl}));
        hits.push_back(
            {hit.key, pageUrl,
             client_.wordsAround ? hitContext(page.markup(), hit.at, hit.length) : QString()});
        found.add(hit.key);
    }
    events.push_back(
        eventNow(PageEnded{lineIndex_, pageUrl, startPage, {}, client_.scan.keysGivenUp()}));
    run_.report(std::move(events));
    pagesRead_ << pageUrl;
}

// A line of minus terms only is found on a site none of whose pages read mentions them; its
// record names the pages read.
void SiteVisit::findMinusOnlyKeys(FoundKeys& found, std::vector<KeyHit>& hits) {
    std::vector<RunEvent> events;
    for (const QString& key : client_.scan.minusOnlyKeys()) {
        if (mentioned_.contains(key) || pagesRead_.isEmpty())
            continue;
        events.push_back(eventNow(KeyFound{lineIndex_, key, pagesRead_.first()}));
        for (const QString& page : pagesRead_)
            hits.push_back({key, page, {}});
        found.add(key);
    }
    if (!events.empty())
        run_.report(std::move(events));
}
