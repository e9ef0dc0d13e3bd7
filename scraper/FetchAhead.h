#pragma once

#include "scraper/JobThread.h"
#include "scraper/RunEvents.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

// A page as a fetch gives it to the visit: its text, and what became of rendering it when the
// run tried (reported by the visit, in its place among the page's log lines).
struct FetchedPage {
    QString text;
    std::optional<PageRendered> rendering;
};

// A site visit's next page fetched on a thread of its own while the visit reads the current one,
// so that the request and the reading overlap and the requests still go out one after another.
// One fetch at a time; the thread is started at the first and kept until the owner goes.
class FetchAhead {
public:
    FetchAhead() = default;
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;
    // Drops the fetch in flight and ends the thread.
    ~FetchAhead();

    // Starts fetching url with fetch, none being in hand.
    void start(const QString& url, std::function<FetchedPage()> fetch);
    // The URL of the fetch in hand (started and not taken or dropped), or empty.
    [[nodiscard]] QString url() const { return url_; }
    // Waits for the fetch in hand and gives its page, or throws what it threw.
    [[nodiscard]] FetchedPage take();
    // Ends the fetch in hand early (its check points throw StopRequested) and forgets it.
    void drop();
    // A check point of the fetch: throws StopRequested while it is being dropped.
    void checkDropped() const;

private:
    [[nodiscard]] std::optional<FetchedPage> waitForResult();

    QString url_; // of the fetch in hand
    // Written by the fetch, read once the thread has ended it.
    std::optional<FetchedPage> page_;
    std::exception_ptr failure_;
    std::atomic<bool> dropping_{false};
    JobThread thread_{"sitekeys-fetch"}; // last: its job uses the members above
};
