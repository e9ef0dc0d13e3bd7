#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <stop_token>

// The requests that steer a run: the user's stop and pause, set from the front end's thread, and
// the run's own abandoning of its visits when it fails. Read at the run's check points by
// whichever thread is there; the unit has its own lock and never calls out while holding it.
//
// A stop, once requested, stays and wakes a paused run. A request in progress when the stop comes
// gets StopGraceMs (ScanLimits.h) to complete; then it is aborted and the run ends as at a check
// point.
class RunControl {
public:
    void requestStop();
    [[nodiscard]] bool stopRequested() const { return stop_.load(); }
    void setPauseRequested(bool paused);
    [[nodiscard]] bool pauseRequested() const { return pause_.load(); }
    // The run is failing: the visits in flight end at their next check point and their requests
    // at once, without that passing for the user's stop.
    void abandon();
    // Requested with a stop or once the visits are abandoned: for waits without check points.
    [[nodiscard]] std::stop_token stopToken() const { return stopSource_.get_token(); }

    // A stop check point: waits while a pause is requested, throws StopRequested after a stop or
    // once the visits are abandoned.
    void checkStop();
    // Throws StopRequested when the request in progress is to end now: the visits are abandoned,
    // or the grace after a stop is over.
    void abortRequestAfterStopGrace() const;
    // The wait after a failed fetch (a second unless set), ended early by a stop.
    void waitAfterFailure();
    void setWaitAfterFailureMs(int ms) { waitAfterFailureMs_ = ms; }

    // Called at every change of a request, so that a loop waiting on a condition of its own looks
    // again; empty for none. Called under this unit's lock: it may take a lock of its own, but
    // must call nothing of this unit.
    void setWaker(std::function<void()> wake);

private:
    void changed();

    std::atomic<bool> stop_{false};
    std::atomic<qint64> stopRequestedAtMs_{0}; // on the monotonic clock
    std::atomic<bool> pause_{false};
    std::atomic<bool> abandoned_{false};
    int waitAfterFailureMs_ = 1000; // set before the run starts
    QMutex mutex_;
    QWaitCondition requestChanged_;
    std::function<void()> wake_;
    std::stop_source stopSource_;
};
