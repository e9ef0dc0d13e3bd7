#pragma once

#include "http/TSslHttpCli.h"
#include "run/RunEvents.h"
#include "scraper/JobThread.h"
#include "scraper/match/HtmlReading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

// A page as a fetch gives it to the visit: its text, what became of rendering it when the run
// tried (reported by the visit, in its place among the page's log lines), and its markup where it
// was read ahead of the visit (of text, whose buffer it views).
struct FetchedPage {
    QString text;
    std::optional<PageRendered> rendering;
    std::optional<PageMarkup> markup;
};

// A site visit's further pages fetched while the visit reads the page before them. The requests
// go out on threads of their own, one per client of the visit ("lane"), in the visit's order: with
// one lane one at a time, each as soon as the one before has returned and been handed on; with
// more, side by side, each lane taking the next page once its own has returned. One more thread
// reads what they brought, in the visit's order (decodes it, renders it where the run renders). So
// requesting, reading and the visit's keyword scan overlap. The requests stay at most one page
// per lane ahead of the page being read, and one page read waits to be taken. A request that fails
// ends the chain after the pages already requested, so that what the visit does after a failure
// comes before the next request.
//
// Used from the visit's thread; the threads are started at the first chain and kept until the
// owner goes.
class FetchAhead {
public:
    // How a requested page is read: from its body, on the reading thread.
    using Reading = std::function<FetchedPage(const QByteArray& body)>;
    // A client of the visit and the body buffer its requests fill (its RcvdStream); the visit
    // leaves both alone while a chain is in hand.
    struct Lane {
        TSslHttpCli& http;
        QByteArray& body;
    };
    // The request of a page with a lane's client, on the lane's thread; gives how the page is to
    // be read, with what that needs of the client taken at once.
    using Request = std::function<Reading(const QString& url, TSslHttpCli& http)>;

    // runStop: the run's stop, which ends every chain's waits too.
    FetchAhead(std::vector<Lane> lanes, std::stop_token runStop);
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;
    // Drops the chain in hand and ends the threads.
    ~FetchAhead();

    // Starts fetching urls in their order with request, no chain being in hand.
    void start(const QStringList& urls, Request request);
    // The URL of the next page of the chain in hand (started and not taken or dropped), or empty.
    [[nodiscard]] QString url() const { return urls_.isEmpty() ? QString() : urls_.first(); }
    // Waits for the next page of the chain and gives it, or throws what fetching it threw; the
    // chain ends with a failure, after the pages requested before it was known.
    [[nodiscard]] FetchedPage take();
    // Ends the chain in hand early (its check points throw StopRequested) and forgets it.
    void drop();
    // A check point of the chain: throws StopRequested while it is being dropped.
    void checkDropped() const;
    // Requested once the chain in hand is dropped or the run stops: for what the chain waits on
    // without check points (a page in the browser).
    [[nodiscard]] std::stop_token chainStop() const { return chainStop_.get_token(); }

private:
    struct Requested {
        QByteArray body;
        Reading reading;
    };
    struct Outcome {
        std::optional<FetchedPage> page;
        std::exception_ptr failure;
    };
    void requestOnLane(const Lane& lane, const Request& request);
    void readInOrder();
    void waitForThreads();

    std::vector<Lane> lanes_;
    QStringList chain_; // the chain in hand, as started; read by the lanes while it runs
    QStringList urls_;  // of the chain in hand, not yet taken; the visit's thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_: the page a lane requests next, the end of what is requested (the chain's end,
    // or the next page once a request failed), the pages taken.
    int next_ = 0;
    int end_ = 0;
    int taken_ = 0;
    std::map<int, Requested> requested_; // under mutex_: requested and not yet read
    std::vector<QByteArray> spare_;      // under mutex_: bodies read, kept for their memory
    std::optional<Outcome> ready_;       // under mutex_: read and not yet taken
    std::atomic<bool> dropping_{false};
    std::stop_source chainStop_; // a new one for every chain, under mutex_
    bool runStopped_ = false;    // guarded by mutex_
    // Passes the run's stop on to the chain in hand; last, as it may run at once.
    std::stop_callback<std::function<void()>> runStopLink_;
    // Last: their jobs use the members above.
    JobThread reader_{"sitekeys-read"};
    std::vector<std::unique_ptr<JobThread>> requesters_;
};
