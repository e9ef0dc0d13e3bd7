/*
 * Sets up the HTTP clients of a site visit so that they share one TLS context, one cookie store
 * and the same run settings. Each client passes through setUpClient, whose hooks file and send
 * cookies under one lock and pass progress on to the run. fetchAhead adds clients and a common
 * connection pool before it creates the fetcher that uses them.
 */
#include "scraper/SiteClient.h"

#include "http/RunSettings.h"

SiteClient::SiteClient(TSslContext& sslcontext, std::function<void()> onProgress,
                       MatchOptions match, std::shared_ptr<SharedMatcher> matchers,
                       ClientSetUp setUp)
    : scan(match, std::move(matchers)), sslcontext_(sslcontext), onProgress_(std::move(onProgress)),
      setUp_(std::move(setUp)) {
    setUpClient(localhttp, body);
}

void SiteClient::setUpClient(TSslHttpCli& http, QByteArray& buffer) {
    http.SslContext = &sslcontext_;
    http.RcvdStream = &buffer;
    configureClientForRun(http);
    // Runs after configureClientForRun, so the run's value stands where both set the same field.
    setUp_(http);
    // The cookie store files each Set-Cookie line with the host current at its arrival, and
    // gives every request, redirect hops included, the cookies of its host.
    http.OnCookie = [this](TSslHttpCli& sender, const QString&, bool&) {
        const std::lock_guard lock(cookiesMutex_);
        CookieMan.storeCookies(sender);
    };
    http.OnRequestHeaderBegin = [this](TSslHttpCli& sender) {
        sender.Cookie = cookieHeaderFor(sender.HostName);
    };
    http.OnProgress = [this](TSslHttpCli&) {
        // Null until fetchAhead has been called; progress then goes to onProgress_ alone.
        if (ahead)
            ahead->checkDropped();
        onProgress_();
    };
}

void SiteClient::fetchAhead(int pagesAtOnce, std::stop_token runStop) {
    std::vector<FetchAhead::Lane> lanes{{localhttp, body}};
    if (pagesAtOnce > 1) {
        pool_ = std::make_unique<TransferPool>();
        localhttp.Pool = pool_.get();
        // Counts from 1 because localhttp is the first lane: pagesAtOnce = 3 adds two clients.
        for (int i = 1; i < pagesAtOnce; ++i) {
            // Held by pointer, so the buffer address setUpClient stores stays valid as the vector
            // grows.
            Lane& lane = *moreLanes_.emplace_back(std::make_unique<Lane>());
            setUpClient(lane.http, lane.body);
            lane.http.Pool = pool_.get();
            lanes.push_back({lane.http, lane.body});
        }
    }
    ahead = std::make_unique<FetchAhead>(std::move(lanes), std::move(runStop));
}

QString SiteClient::cookieHeaderFor(const QString& host) {
    const std::lock_guard lock(cookiesMutex_);
    return cookieHeaderValue(CookieMan, host);
}
