#pragma once

#include "http/TSslContext.h"
#include "scraper/ProgramSettings.h"
#include "scraper/RunCache.h"
#include "scraper/RunEvents.h"
#include "scraper/RunFrontEnd.h"
#include "scraper/SiteClient.h"
#include "scraper/SiteVisit.h"
#include "scraper/StopRequested.h"
#include "text/TStringList.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The worker thread of one run. The front end creates it, starts it and from then on only sets
// its stop and pause requests; the thread reads the front end's input and reports what happened
// as events (RunEvents.h) through hand-offs queued on the front end's thread, never from that
// thread itself. It owns the TLS context, the run cache, the priority markers and the site
// client(s) from set-up to the end of the run. Every run ends with the RunEnded event, after which
// the front end forgets the run, and the object deletes itself once its thread has finished.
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
// The URL lines are scanned one at a time (OneAtATime.cpp) or, with several sites at once,
// by visits on worker threads of their own, each with its own site client, reading the keyword
// lines and page limit once; this thread alone talks to the front end and releases each line's
// events in URL-line order (SeveralAtOnce.cpp). The run cache and the lines' state are shared
// under requestMutex_; the priority markers and the TLS context are only read.
class TScraper : public QThread, private VisitRun {
public:
    TScraper(RunFrontEnd& frontEnd, ProgramSettings settings);
    TScraper(const TScraper&) = delete;
    TScraper& operator=(const TScraper&) = delete;
    ~TScraper() override;

    // Requests from the front end's thread. A stop, once set, stays set and wakes a paused run;
    // the run honours both at its next stop check point. A request in progress when the stop
    // comes gets StopGraceMs to complete; then it is aborted and the run ends as at a check point.
    static constexpr int StopGraceMs = 10000;
    void requestStop();
    [[nodiscard]] bool Terminated() const { return stop_.load(); }
    void setPauseRequested(bool paused);
    [[nodiscard]] bool pauseRequested() const { return pause_.load(); }

protected:
    void run() override; // Execute

private:
    class SeveralAtOnce;

    bool setUp();
    void createRunObjects();
    void scanUrlLines();
    void runOneAtATime(int lineCount);
    void runSeveralAtOnce(int lineCount);
    // What happens to one URL line read from the front end: its URL, the cache or a site visit
    // with the given client and run, and its result.
    [[nodiscard]] LineFinished processUrlLine(int index, const QString& line, SiteClient& client,
                                              VisitRun& run);
    void endOfRun();

    // What a site visit of the run of one site at a time asks of it, each through a hand-off:
    // events are posted, the keyword lines are asked for when a page's request returns, the
    // rest is waited for.
    void report(std::vector<RunEvent> events) override;
    void startKeywordLinesRead() override;
    QStringList keywordLines() override;
    int pageLimit() override;
    void checkStop() override;
    void waitAfterFailure() override;

    // The run is failing: the visits in flight end at their next check point and their requests
    // at once, without that passing for the user's stop.
    void abandonVisits();
    void abortRequestAfterStopGrace();

    // Runs operation on the front end's thread and waits for it; its exception comes back here,
    // and so does the first exception of an operation posted before it. Never called on the
    // front end's thread, which would wait for itself.
    void handOff(const std::function<void()>& operation);
    // Queues operation for the front end's thread without waiting: it runs there in order, each
    // before any later hand-off. For operations that give nothing back.
    void post(std::function<void()> operation);
    template <typename T> T read(const std::function<T()>& operation) {
        T value{};
        handOff([&] { value = operation(); });
        return value;
    }

    RunFrontEnd& frontEnd_;
    // The first exception of a posted operation: set on the front end's thread, taken by the
    // next hand-off, which that thread runs after it.
    std::exception_ptr postedFailure_;
    // The read of the keyword lines started for the page being decoded, until it is taken.
    struct KeywordLinesRead;
    std::shared_ptr<KeywordLinesRead> keywordLinesRead_;
    const ProgramSettings settings_;
    RunEnded ended_;

    // The run's own objects, from set-up to the end of the run.
    std::unique_ptr<TSslContext> sslcontext;
    std::unique_ptr<RunCache> cache_;
    std::unique_ptr<TStringList> PriorityMarkers;
    std::unique_ptr<SiteClient> site_; // one site at a time only

    std::atomic<bool> stop_{false};
    std::atomic<qint64> stopRequestedAtMs_{0}; // on the monotonic clock
    std::atomic<bool> pause_{false};
    std::atomic<bool> abandoned_{false};
    QMutex requestMutex_;
    QWaitCondition requestChanged_;
};
