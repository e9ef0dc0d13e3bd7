/*
 * Request flags change under one mutex and are announced through changed(), which wakes threads
 * held in checkStop() or waitAfterFailure() and calls the waker; abortRequestAfterStopGrace()
 * reads the flags without the lock.
 */
#include "scraper/RunControl.h"

#include "run/ScanLimits.h"
#include "scraper/StopRequested.h"
#include "text/SystemInfo.h"

#include <QMutexLocker>

#include <chrono>

namespace {

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void RunControl::requestStop() {
    {
        QMutexLocker lock(&mutex_);
        // Only the first stop sets the time, so repeats don't extend the grace. It is stored
        // before stop_ because the lock-free reader could otherwise see time 0 and abort at once.
        if (!stop_)
            stopRequestedAtMs_ = monotonicMs();
        stop_ = true;
        changed();
    }
    // Stop callbacks run inside request_stop(), so one that needs mutex_ would deadlock if it were
    // still held.
    stopSource_.request_stop();
}

void RunControl::setPauseRequested(bool paused) {
    {
        QMutexLocker lock(&mutex_);
        pause_ = paused;
        changed();
    }
}

void RunControl::abandon() {
    {
        QMutexLocker lock(&mutex_);
        abandoned_ = true;
        changed();
    }
    stopSource_.request_stop();
}

void RunControl::setWaker(std::function<void()> wake) {
    QMutexLocker lock(&mutex_);
    wake_ = std::move(wake);
}

void RunControl::changed() {
    requestChanged_.wakeAll();
    if (wake_)
        wake_();
}

void RunControl::checkStop() {
    QMutexLocker lock(&mutex_);
    while (pause_ && !stop_ && !abandoned_)
        requestChanged_.wait(&mutex_);
    if (stop_ || abandoned_)
        throw StopRequested{};
}

void RunControl::abortRequestAfterStopGrace() const {
    if (abandoned_ || (stop_ && monotonicMs() - stopRequestedAtMs_ >= StopGraceMs))
        throw StopRequested{};
}

void RunControl::waitAfterFailure() {
    QMutexLocker lock(&mutex_);
    const std::int32_t start = tickCount();
    while (!stop_ && !abandoned_) {
        // Unsigned subtraction survives a wrap of the tick counter: from 2147483647 to -2147483648
        // gives 1.
        const std::int32_t elapsed = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(tickCount()) - static_cast<std::uint32_t>(start));
        if (elapsed >= waitAfterFailureMs_)
            break;
        requestChanged_.wait(&mutex_, QDeadlineTimer(waitAfterFailureMs_ - elapsed));
    }
}
