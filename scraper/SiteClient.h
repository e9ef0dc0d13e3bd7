#pragma once

#include "cookies/CookieMan.h"
#include "http/TSslContext.h"
#include "http/TSslHttpCli.h"
#include "http/TransferPool.h"
#include "scraper/FetchAhead.h"
#include "scraper/PageRendering.h"
#include "scraper/match/KeywordScan.h"
#include "text/TStringList.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

// What a site visit works with, kept from visit to visit: the HTTP client set up for the run
// (its TLS context, its body buffer, the cookie store's hooks), the cookie store, the site link
// list, the keyword scan and, where it has them, the threads that fetch the visit's next pages.
// Used by one visit at a time, each client by one thread at a time; the TLS context must outlive
// it.
class SiteClient {
public:
    // The run's request settings, applied to every HTTP client of the visit.
    using ClientSetUp = std::function<void(TSslHttpCli&)>;

    // onProgress runs about once a second while a request is in progress; what it throws ends
    // the request. match: how the keyword scan looks for the keyword lines, with the run's
    // matchers.
    SiteClient(TSslContext& sslcontext, std::function<void()> onProgress, MatchOptions match,
               std::shared_ptr<SharedMatcher> matchers, ClientSetUp setUp);
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    // From here on the visit's further pages are fetched ahead, pagesAtOnce of them side by side
    // (each on a client of its own, all of them, localhttp among them, requesting through one
    // pool of connections), or one at a time on localhttp. runStop ends the fetching's waits.
    void fetchAhead(int pagesAtOnce, std::stop_token runStop);

    // The Cookie header value for host, from the store the clients' hooks fill.
    [[nodiscard]] QString cookieHeaderFor(const QString& host);

    TSslHttpCli localhttp;
    QByteArray body;
    // Cleared between visits only, when no request is in progress.
    TCookieMan CookieMan;
    TStringList siteLinks;
    KeywordScan scan;
    PageRendering* rendering = nullptr; // the run's browser, when the run renders pages
    bool wordsAround = true;            // the words around each hit are read
    int retries = 0; // tries again of a request that failed in a way worth trying again

private:
    void setUpClient(TSslHttpCli& http, QByteArray& body);

    TSslContext& sslcontext_;
    std::function<void()> onProgress_;
    ClientSetUp setUp_;
    // The hooks of clients requesting side by side file and read cookies on several threads.
    std::mutex cookiesMutex_;
    struct Lane {
        TSslHttpCli http;
        QByteArray body;
    };
    std::vector<std::unique_ptr<Lane>> moreLanes_; // the clients beside localhttp
    // After the clients: closing its connections calls back into them.
    std::unique_ptr<TransferPool> pool_;

public:
    // With one site at a time, the visit's further pages are fetched while the one before is read;
    // with several, the other visits keep the processors busy, unless the run asks for several
    // further pages at once. Last: its threads use the members above.
    std::unique_ptr<FetchAhead> ahead;
};
