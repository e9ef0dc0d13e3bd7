/*
 * One mutex and one condition variable serve both sides: job_ is the slot the owner fills and the
 * worker empties, and each waits for the other's change to it.
 */
#include "scraper/JobThread.h"

#include "text/SystemInfo.h"

void JobThread::start(std::function<void()> job) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        job_ = std::move(job);
    }
    if (thread_.joinable())
        changed_.notify_all();
    else
        thread_ = std::thread([this] { work(); });
}

void JobThread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
}

void JobThread::finish() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void JobThread::work() {
    nameThisThread(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return job_ || closing_; });
        if (!job_)
            return;
        // Run unlocked, with job_ still set: wait() can take the mutex meanwhile, yet sees the job
        // as unfinished until it is cleared below.
        lock.unlock();
        job_(); // the owner catches what it throws
        lock.lock();
        job_ = nullptr;
        changed_.notify_all();
    }
}
