#include "scraper/SiteClient.h"

#include "http/RunSettings.h"

SiteClient::SiteClient(TSslContext& sslcontext, std::function<void()> onProgress,
                       MatchOptions match, std::shared_ptr<SharedMatcher> matchers)
    : scan(match, std::move(matchers)) {
    localhttp.SslContext = &sslcontext;
    localhttp.RcvdStream = &body;
    configureClientForRun(localhttp);
    // The cookie store files each Set-Cookie line with the host current at its arrival, and
    // gives every request, redirect hops included, the cookies of its host.
    localhttp.OnCookie = [this](TSslHttpCli& sender, const QString&, bool&) {
        CookieMan.storeCookies(sender);
    };
    localhttp.OnRequestHeaderBegin = [this](TSslHttpCli& sender) {
        sender.Cookie = cookieHeaderValue(CookieMan, sender.HostName);
    };
    localhttp.OnProgress = [this, onProgress = std::move(onProgress)](TSslHttpCli&) {
        if (ahead)
            ahead->checkDropped();
        onProgress();
    };
}
