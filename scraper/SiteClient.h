#pragma once

#include "cookies/CookieMan.h"
#include "http/TSslContext.h"
#include "http/TSslHttpCli.h"
#include "scraper/FetchAhead.h"
#include "scraper/PageRendering.h"
#include "scraper/match/KeywordScan.h"
#include "text/TStringList.h"

#include <QByteArray>

#include <functional>
#include <memory>

// What a site visit works with, kept from visit to visit: the HTTP client set up for the run
// (its TLS context, its body buffer, the cookie store's hooks), the cookie store, the site link
// list, the keyword scan and, where it has one, the thread that fetches the visit's next page.
// Used by one visit at a time, the client by one thread at a time; the TLS context must outlive
// it.
class SiteClient {
public:
    // onProgress runs about once a second while a request is in progress; what it throws ends
    // the request. match: how the keyword scan looks for the keyword lines, with the run's
    // matchers.
    SiteClient(TSslContext& sslcontext, std::function<void()> onProgress, MatchOptions match,
               std::shared_ptr<SharedMatcher> matchers);
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    TSslHttpCli localhttp;
    QByteArray body;
    TCookieMan CookieMan;
    TStringList siteLinks;
    KeywordScan scan;
    PageRendering* rendering = nullptr; // the run's browser, when the run renders pages
    bool wordsAround = true;            // the words around each hit are read
    // With one site at a time, the visit's further pages are fetched while the one before is read;
    // with several, the other visits keep the processors busy. Last: its thread uses the members
    // above.
    std::unique_ptr<FetchAhead> ahead;
};
