/*
 * Keeps a site visit supplied with pages that other threads request and read. Bodies pass from the
 * lanes through requested_, keyed by page number, to the reading thread, which hands its results
 * one at a time through ready_ to take(). One mutex and one condition variable join these steps,
 * and used body buffers go back through spare_ to later requests. Failures travel the same path as
 * pages, so the visit meets them in page order. A new chain may start only once the last was taken
 * to its end or dropped.
 */
#include "scraper/FetchAhead.h"

#include "scraper/StopRequested.h"

#include <algorithm>

FetchAhead::FetchAhead(std::vector<Lane> lanes, std::stop_token runStop)
    : lanes_(std::move(lanes)), runStopLink_(std::move(runStop), std::function<void()>([this] {
                                                 const std::lock_guard lock(mutex_);
                                                 // Kept besides the stop request because start()
                                                 // makes a new stop source, which would miss a run
                                                 // stop that came earlier.
                                                 runStopped_ = true;
                                                 chainStop_.request_stop();
                                             })) {
    for (std::size_t i = 0; i < lanes_.size(); ++i)
        requesters_.push_back(std::make_unique<JobThread>("sitekeys-fetch"));
}

FetchAhead::~FetchAhead() {
    drop();
}

void FetchAhead::start(const QStringList& urls, Request request) {
    if (urls.isEmpty())
        return;
    waitForThreads(); // the chain before may still be ending
    chain_ = urls;
    urls_ = urls;
    {
        const std::lock_guard lock(mutex_);
        next_ = 0;
        end_ = int(urls.size());
        taken_ = 0;
        chainStop_ = std::stop_source();
        if (runStopped_)
            chainStop_.request_stop();
    }
    reader_.start([this] { readInOrder(); });
    for (std::size_t i = 0; i < lanes_.size(); ++i)
        requesters_[i]->start([this, &lane = lanes_[i], request] { requestOnLane(lane, request); });
}

void FetchAhead::requestOnLane(const Lane& lane, const Request& request) {
    const int lanes = int(lanes_.size());
    for (;;) {
        int page = 0;
        {
            // With two lanes and nothing taken, next_ may be up to 3: pages 0 to 3 go out, and
            // page 4 waits until take() raises taken_ to 1.
            std::unique_lock lock(mutex_);
            // One page per lane ahead of the one being read and the one read.
            changed_.wait(
                lock, [&] { return dropping_ || next_ >= end_ || next_ <= taken_ + lanes + 1; });
            if (dropping_ || next_ >= end_)
                return;
            page = next_++;
            if (!spare_.empty()) {
                lane.body.swap(spare_.back());
                spare_.pop_back();
            }
        }
        Reading reading;
        bool failed = false;
        try {
            reading = request(chain_.at(page), lane.http);
        } catch (...) {
            // Handed on in its turn, as a page whose reading throws it.
            reading = [failure = std::current_exception()](const QByteArray&) -> FetchedPage {
                std::rethrow_exception(failure);
            };
            failed = true;
        }
        {
            const std::lock_guard lock(mutex_);
            // Pages other lanes have already claimed stay in the chain: if page 2 fails while page
            // 3 is under way, next_ is 4 and so end_ becomes 4.
            if (failed)
                end_ = next_;
            Requested& requested = requested_[page];
            requested.body.swap(lane.body);
            requested.reading = std::move(reading);
        }
        changed_.notify_all();
    }
}

void FetchAhead::readInOrder() {
    for (int page = 0;; ++page) {
        Requested requested;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return dropping_ || page >= end_ || requested_.contains(page); });
            if (dropping_ || !requested_.contains(page))
                return;
            requested = std::move(requested_[page]);
            requested_.erase(page);
            // The page is held unread until the one before it is taken, so a waiting result is
            // never overwritten.
            changed_.wait(lock, [this] { return !ready_ || dropping_; });
            if (dropping_) {
                spare_.push_back(std::move(requested.body));
                return;
            }
        }
        Outcome outcome;
        try {
            outcome.page = requested.reading(requested.body);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            ready_ = std::move(outcome);
            spare_.push_back(std::move(requested.body));
        }
        changed_.notify_all();
    }
}

FetchedPage FetchAhead::take() {
    Outcome outcome;
    int left = 0;
    {
        std::unique_lock lock(mutex_);
        // Needs a chain in hand, since otherwise nothing fills ready_ and this waits forever.
        changed_.wait(lock, [this] { return ready_.has_value(); });
        outcome = std::move(*ready_);
        ready_.reset();
        ++taken_;
        // In a chain of ten whose end_ fell to 4 when page 2 failed, taking that page gives 4 - 3
        // = 1, and urls_ shrinks from seven entries to page 3 alone.
        left = end_ - taken_;
    }
    changed_.notify_all();
    urls_.removeFirst();
    if (outcome.failure) {
        // The pages requested before the failure was known are still taken; none after them.
        urls_ = urls_.first(std::max(0, left));
        if (urls_.isEmpty())
            waitForThreads(); // nothing of the chain is left running when the visit goes on
        std::rethrow_exception(outcome.failure);
    }
    return std::move(*outcome.page);
}

void FetchAhead::drop() {
    if (urls_.isEmpty())
        return;
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that no thread can find its wait condition unmet and then miss
        // the wake-up.
        dropping_ = true;
        chainStop_.request_stop();
    }
    changed_.notify_all();
    waitForThreads();
    const std::lock_guard lock(mutex_);
    for (auto& [page, requested] : requested_)
        spare_.push_back(std::move(requested.body));
    requested_.clear();
    ready_.reset();
    urls_.clear();
    dropping_ = false;
}

// The jobs must be able to end first: with several pages untaken and no drop, the reader would
// wait for ready_ to empty.
void FetchAhead::waitForThreads() {
    for (const std::unique_ptr<JobThread>& requester : requesters_)
        requester->wait();
    reader_.wait();
}

void FetchAhead::checkDropped() const {
    if (dropping_)
        throw StopRequested{};
}
