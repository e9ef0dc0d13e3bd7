/*
 * Runs one fetch on the worker thread; start() must be followed by take() or drop() before the
 * next. The worker alone touches page_ and failure_ until waitForResult() has waited, which then
 * empties both for the next fetch.
 */
#include "scraper/FetchAhead.h"

#include "scraper/StopRequested.h"

FetchAhead::~FetchAhead() {
    drop();
}

void FetchAhead::start(const QString& url, std::function<FetchedPage()> fetch) {
    url_ = url;
    thread_.start([this, fetch = std::move(fetch)] {
        try {
            page_ = fetch();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

std::optional<FetchedPage> FetchAhead::waitForResult() {
    thread_.wait();
    url_.clear();
    if (const std::exception_ptr failure = std::exchange(failure_, nullptr))
        std::rethrow_exception(failure);
    return std::exchange(page_, std::nullopt);
}

FetchedPage FetchAhead::take() {
    return std::move(*waitForResult());
}

void FetchAhead::drop() {
    if (url_.isEmpty())
        return;
    // Set before the wait, so that checkDropped() can cut the fetch short.
    dropping_ = true;
    try {
        (void)waitForResult();
    } catch (...) {
        // Whatever the dropped fetch threw, a stop included, goes with it.
    }
    dropping_ = false;
}

void FetchAhead::checkDropped() const {
    if (dropping_)
        throw StopRequested{};
}
