#pragma once

#include "run/RunEvents.h"
#include "scraper/FoundKeys.h"
#include "scraper/SiteClient.h"
#include "text/TStringList.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

// What a site visit needs of the run it belongs to. A run of one site at a time passes its events
// on to the front end and reads the keyword lines and page limit at the moment they are asked
// for; a visit among several keeps its events for release in URL-line order and reads the keyword
// lines and page limit once.
class VisitRun {
public:
    virtual ~VisitRun() = default;

    // Pages started or ended, keys found: in the order they happened.
    virtual void report(std::vector<RunEvent> events) = 0;
    // Called once a page's request has returned: the keyword lines for that page may be read
    // from here on, while the page is decoded. Nothing the front end shows happens in between,
    // so the lines are those it holds when keywordLines() takes them.
    virtual void startKeywordLinesRead() = 0;
    [[nodiscard]] virtual QStringList keywordLines() = 0;
    [[nodiscard]] virtual int pageLimit() = 0;
    // A stop check point: waits while a pause is requested, throws StopRequested after a stop.
    virtual void checkStop() = 0;
    // Requested with a stop, for what waits without check points (a page in the browser).
    [[nodiscard]] virtual std::stop_token stopToken() = 0;
    // The wait after a failed fetch, ended early by a stop.
    virtual void waitAfterFailure() = 0;
};

// One site visit of URL line lineIndex: from the stop check before the site to its last further
// page, with the client it is given; the priority markers are only read.
class SiteVisit {
public:
    struct Outcome {
        QStringList found; // as it stood when the visit ended, line breaks removed on success
        std::vector<KeyHit> hits;
        FailureMessage failure; // what ended the visit early, caught by its site-level region
        QStringList rendered;   // the pages whose scripts were run in the browser
        int pages = 0;          // the pages whose keys were looked for
    };

    SiteVisit(VisitRun& run, SiteClient& client, const TStringList& priorityMarkers, int lineIndex);

    // Throws StopRequested when the run stops at one of the visit's check points.
    [[nodiscard]] Outcome visit(const QString& url);

private:
    void scanFurtherPages(FoundKeys& found, std::vector<KeyHit>& hits);
    void findMinusOnlyKeys(FoundKeys& found, std::vector<KeyHit>& hits);
    // The keys found on the page and the page's end, reported together.
    void ScanKeywords(const QString& pageUrl, FetchedPage& page, FoundKeys& found,
                      std::vector<KeyHit>& hits, bool startPage);
    // Starts fetching the further pages from p on on the client's fetching threads, as far as the
    // limit and the links reach, unless a chain of them is in hand.
    void fetchAhead(int p, int limit);
    // The further page at link: the one fetched ahead, or fetched now.
    FetchedPage furtherPage(const QString& link);
    // The page at url, fetched, and rendered in the run's browser where the run wants it:
    // afterRequest runs once the request has returned; a stop requested ends the rendering. The
    // first form is for the visit's own thread, which asks for the keyword lines there.
    FetchedPage fetch(const QString& url);
    FetchedPage fetch(const QString& url, const std::function<void()>& afterRequest,
                      std::stop_token stop);
    // The page at url requested with http, one of the client's; gives how it is read from the body
    // buffer, which may be done on another thread while the client goes on: what the browser needs
    // of the client is taken now. readMarkup: the page's markup is read too, for a scan that reads
    // all of it (the words around a hit read it only up to the last hit: not ahead, then).
    FetchAhead::Reading request(TSslHttpCli& http, const QString& url,
                                const std::function<void()>& afterRequest, std::stop_token stop,
                                bool readMarkup);
    // Where and how the browser opens a page: where the fetch's redirects led, with the run's
    // User-Agent and the cookies the run holds for its host.
    struct BrowserOpening {
        QString url;
        QString userAgent;
        std::vector<std::pair<QString, QString>> cookies;
    };
    // A rendering a stop ended leaves the page as fetched, for the check point after it.
    void rendered(const QString& url, const BrowserOpening& opening, FetchedPage& page,
                  std::stop_token stop);
    // The page, its tries and rendering reported.
    FetchedPage taken(const QString& url, FetchedPage page);
    void requestTrying(TSslHttpCli& http, const QString& url, const std::stop_token& stop);
    void reportTries(const QString& url);
    static constexpr int MaxRetryAfterS = 60;
    void report(auto what);

    VisitRun& run_;
    SiteClient& client_;
    const TStringList& priorityMarkers_;
    int lineIndex_;
    QStringList rendered_;         // the visit's thread only
    QStringList pagesRead_;        // the pages whose keys were looked for
    QSet<QString> mentioned_;      // the minus-only keys one of those pages mentions
    std::mutex triesMutex_;        // the requests may run on the fetching threads
    std::vector<RunEvent> tries_;  // RequestRetried not reported yet, under triesMutex_
    PageRendering::Tab renderTab_; // the visit's pages are rendered one after another in it
};
