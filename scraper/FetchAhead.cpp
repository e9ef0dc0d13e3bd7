#include "scraper/FetchAhead.h"

#include "scraper/StopRequested.h"

FetchAhead::~FetchAhead() {
    drop();
}

FetchAhead::FetchAhead(QByteArray& body, std::stop_token runStop)
    : body_(body), runStopLink_(std::move(runStop), std::function<void()>([this] {
                                    const std::lock_guard lock(mutex_);
                                    runStopped_ = true;
                                    chainStop_.request_stop();
                                })) {}

void FetchAhead::start(const QStringList& urls, Request request) {
    if (urls.isEmpty())
        return;
    urls_ = urls;
    {
        const std::lock_guard lock(mutex_);
        chainStop_ = std::stop_source();
        if (runStopped_)
            chainStop_.request_stop();
    }
    requester_.start([this, urls, request = std::move(request)] { requestAll(urls, request); });
}

void FetchAhead::requestAll(const QStringList& urls, const Request& request) {
    for (const QString& url : urls) {
        Reading reading;
        bool failed = false;
        try {
            reading = request(url);
        } catch (...) {
            // Handed on in its turn, as a page whose reading throws it.
            reading = [failure = std::current_exception()](const QByteArray&) -> FetchedPage {
                std::rethrow_exception(failure);
            };
            failed = true;
        }
        reader_.wait();       // the page before has been read: its buffer is free again
        body_.swap(reading_); // the next request fills the buffer of the page read before
        reader_.start([this, reading = std::move(reading)] {
            if (!waitForRoom())
                return;
            Outcome outcome;
            try {
                outcome.page = reading(reading_);
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            hand(std::move(outcome));
        });
        if (failed || dropping_)
            return;
    }
}

bool FetchAhead::waitForRoom() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_ || dropping_; });
    return !dropping_;
}

void FetchAhead::hand(Outcome outcome) {
    {
        std::lock_guard lock(mutex_);
        ready_ = std::move(outcome);
    }
    changed_.notify_all();
}

FetchedPage FetchAhead::take() {
    Outcome outcome;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_.has_value(); });
        outcome = std::move(*ready_);
        ready_.reset();
    }
    changed_.notify_all();
    urls_.removeFirst();
    if (outcome.failure) {
        // The chain ends here: nothing of it is left running when the visit goes on.
        urls_.clear();
        waitForThreads();
        std::rethrow_exception(outcome.failure);
    }
    return std::move(*outcome.page);
}

void FetchAhead::drop() {
    if (urls_.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        dropping_ = true;
        chainStop_.request_stop();
    }
    changed_.notify_all();
    waitForThreads();
    ready_.reset();
    urls_.clear();
    dropping_ = false;
}

void FetchAhead::waitForThreads() {
    requester_.wait();
    reader_.wait();
}

void FetchAhead::checkDropped() const {
    if (dropping_)
        throw StopRequested{};
}
