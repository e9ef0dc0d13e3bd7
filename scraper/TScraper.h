#pragma once

#include "run/ProgramSettings.h"
#include "run/RunFrontEnd.h"
#include "run/ScanLimits.h"

#include <QThread>

#include <memory>

// The worker thread of one run. The front end creates it, starts it and from then on only sets
// its stop and pause requests; the thread reads the front end's input and reports what happened
// as events (RunEvents.h) through hand-offs queued on the front end's thread, never from that
// thread itself. From set-up to the end of the run it owns the TLS context, the run cache, the
// priority markers and the site client(s). Every run ends with the RunEnded event, after which
// the front end forgets the run; the thread has then let go of every object of the run, and the
// object deletes itself once its thread has finished.
//
// Stop check points, where a requested pause waits and a requested stop ends the run (the
// current URL line gets no LineFinished, RunEnded says Stopped):
//   - before the run: once, after set-up, before the scan starts;
//   - before a site: before each site visit (a non-empty line not answered from the cache);
//   - inside a fetch: when the start page's request has returned, before decoding;
//   - before a further page: before each further page of a site;
//   - inside a further page's fetch: when its request has returned, before decoding.
// Blank and cached lines pass no check point.
//
// The URL lines are scanned one at a time (OneAtATime) or several at once (SeveralAtOnce); the
// requests are a RunControl, the way to the front end a FrontEndHandOff, one URL line's steps a
// UrlLineProcessor.
class TScraper : public QThread {
public:
    TScraper(RunFrontEnd& frontEnd, ProgramSettings settings);
    TScraper(const TScraper&) = delete;
    TScraper& operator=(const TScraper&) = delete;
    ~TScraper() override;

    // Requests from the front end's thread. A stop, once set, stays set and wakes a paused run;
    // the run honours both at its next stop check point. A request in progress when the stop comes
    // gets StopGraceMs to complete; then it is aborted and the run ends as at a check point.
    static constexpr int StopGraceMs = ::StopGraceMs;
    void requestStop();
    [[nodiscard]] bool Terminated() const;
    void setPauseRequested(bool paused);
    [[nodiscard]] bool pauseRequested() const;

protected:
    void run() override; // Execute

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};
