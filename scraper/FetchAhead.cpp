#include "scraper/FetchAhead.h"

#include "scraper/StopRequested.h"
#include "text/SystemInfo.h"

FetchAhead::~FetchAhead() {
    drop();
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FetchAhead::start(const QString& url, std::function<FetchedPage()> fetch) {
    url_ = url;
    {
        const std::lock_guard lock(mutex_);
        job_ = std::move(fetch);
        working_ = true;
        page_.reset();
        failure_ = nullptr;
    }
    if (thread_.joinable())
        changed_.notify_all();
    else
        thread_ = std::thread([this] { work(); });
}

void FetchAhead::work() {
    nameThisThread("sitekeys-fetch");
    for (;;) {
        std::function<FetchedPage()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return job_ || closing_; });
            if (!job_)
                return;
            job = std::exchange(job_, nullptr);
        }
        std::optional<FetchedPage> page;
        std::exception_ptr failure;
        try {
            page = job();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            page_ = std::move(page);
            failure_ = failure;
            working_ = false;
        }
        changed_.notify_all();
    }
}

std::optional<FetchedPage> FetchAhead::waitForResult() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !working_; });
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
