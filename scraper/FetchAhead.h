#pragma once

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
#include <mutex>
#include <optional>
#include <stop_token>

// A page as a fetch gives it to the visit: its text, what became of rendering it when the run
// tried (reported by the visit, in its place among the page's log lines), and its markup where it
// was read ahead of the visit (of text, whose buffer it views).
struct FetchedPage {
    QString text;
    std::optional<PageRendered> rendering;
    std::optional<PageMarkup> markup;
};

// A site visit's further pages fetched while the visit reads the page before them, on two threads
// of their own: one makes the requests, one after the other, each as soon as the one before has
// returned and been handed on; the other reads what they brought (decodes it, renders it where
// the run renders). So requesting, reading and the visit's keyword scan overlap, and the requests
// still go out one at a time in the visit's order. At most one page waits after each step: one
// body arriving, one being read, one read and not yet taken. A request that fails ends the chain
// there, so that what the visit does after a failure comes before the next request.
//
// Used from the visit's thread; the threads are started at the first chain and kept until the
// owner goes.
class FetchAhead {
public:
    // How a requested page is read: from its body, on the reading thread.
    using Reading = std::function<FetchedPage(const QByteArray& body)>;
    // The request of a page into the client's body buffer, on the requesting thread; gives how the
    // page is to be read, with what that needs of the client taken at once.
    using Request = std::function<Reading(const QString& url)>;

    // body: the client's body buffer, which the requests fill; the visit leaves it alone while a
    // chain is in hand.
    // runStop: the run's stop, which ends every chain's waits too.
    FetchAhead(QByteArray& body, std::stop_token runStop);
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;
    // Drops the chain in hand and ends the threads.
    ~FetchAhead();

    // Starts fetching urls in their order with request, no chain being in hand.
    void start(const QStringList& urls, Request request);
    // The URL of the next page of the chain in hand (started and not taken or dropped), or empty.
    [[nodiscard]] QString url() const { return urls_.isEmpty() ? QString() : urls_.first(); }
    // Waits for the next page of the chain and gives it, or throws what fetching it threw; the
    // chain ends with a failure.
    [[nodiscard]] FetchedPage take();
    // Ends the chain in hand early (its check points throw StopRequested) and forgets it.
    void drop();
    // A check point of the chain: throws StopRequested while it is being dropped.
    void checkDropped() const;
    // Requested once the chain in hand is dropped or the run stops: for what the chain waits on
    // without check points (a page in the browser).
    [[nodiscard]] std::stop_token chainStop() const { return chainStop_.get_token(); }

private:
    struct Outcome {
        std::optional<FetchedPage> page;
        std::exception_ptr failure;
    };
    void requestAll(const QStringList& urls, const Request& request);
    // On the reading thread: waits until the page before has been taken; false when the chain is
    // being dropped.
    bool waitForRoom();
    void hand(Outcome outcome);
    void waitForThreads();

    QByteArray& body_;
    QByteArray reading_; // the body being read; swapped with the client's once read
    QStringList urls_;   // of the chain in hand, not yet taken; the visit's thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Outcome> ready_; // read and not yet taken
    std::atomic<bool> dropping_{false};
    std::stop_source chainStop_; // a new one for every chain, under mutex_
    bool runStopped_ = false;    // guarded by mutex_
    // Passes the run's stop on to the chain in hand; last, as it may run at once.
    std::stop_callback<std::function<void()>> runStopLink_;
    // Last: their jobs use the members above.
    JobThread reader_{"sitekeys-read"};
    JobThread requester_{"sitekeys-fetch"};
};
