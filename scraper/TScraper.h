#pragma once

#include "cookies/CookieMan.h"
#include "http/TSslContext.h"
#include "http/TSslHttpCli.h"
#include "scraper/KeywordScan.h"
#include "scraper/RunCache.h"
#include "scraper/ScraperWindow.h"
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

// What a run takes from the program's surroundings.
struct ScraperSettings {
    QString filesFolder; // the log file and the priority marker file live here; ends with "/"
    TSslContext tls;     // client certificate files, pass phrase, peer verification
    // Up to this many URL lines are visited at once (1..32); their output is still released in
    // URL-line order. With 1 the run visits one site after the other.
    int parallelSites = 1;
};

// The worker thread of one run. The window creates it, starts it and from then on only sets
// its stop and pause requests; the thread reaches the window through hand-offs queued on the UI
// thread (ScraperWindow), never from the UI thread itself. It owns the HTTP client, its TLS
// context, the body buffer, the run cache, the site link list, the priority markers and the cookie
// store from set-up to the end of the run. Every run ends with the busy-off hand-off, after which
// the window forgets the run, and the object deletes itself once its thread has finished.
//
// The result lists belong to the window; the run clears and fills them.
//
// Stop check points, where a requested pause waits and a requested stop ends the run (the
// current URL line gets no result line, no final status is written, busy off still happens):
//   - before the run: once, after set-up, before the first log line of the run;
//   - before a site: before each site visit (a non-empty line not answered from the cache);
//   - inside a fetch: when the start page's request has returned, before decoding;
//   - before a further page: before each further page of a site, before its log line;
//   - inside a further page's fetch: when its request has returned, before decoding.
// Blank and cached lines pass no check point.
//
// With several sites at once (ScraperSettings::parallelSites), this thread reads the URL lines,
// starts the visits on worker threads of their own (each with its own client, body buffer,
// cookie store, link list and keyword scan, reading the keyword lines and page limit once) and
// alone talks to the window: it releases each line's log lines and result in URL-line order.
// The run cache and the lines' state are shared under requestMutex_; the priority markers and
// the TLS context are only read.
class TScraper : public QThread, private VisitRun {
public:
    TScraper(ScraperWindow& window, TStringList& Data_OrigUrl, TStringList& Data_UrlParsed,
             TStringList& Data_ICQ, ScraperSettings settings);
    TScraper(const TScraper&) = delete;
    TScraper& operator=(const TScraper&) = delete;
    ~TScraper() override;

    // Requests from the UI thread. A stop, once set, stays set and wakes a paused run; the
    // run honours both at its next stop check point. A request in progress when the stop comes
    // gets StopGraceMs to complete; then it is aborted and the run ends as at a check point.
    static constexpr int StopGraceMs = 10000;
    void requestStop();
    [[nodiscard]] bool Terminated() const { return stop_.load(); }
    void setPauseRequested(bool paused);
    [[nodiscard]] bool pauseRequested() const { return pause_.load(); }
    // The failure that ended the run (set-up or the run itself), if one did. Read on the UI
    // thread from the last hand-off on.
    [[nodiscard]] const std::optional<QString>& runFailure() const { return runFailure_; }

protected:
    void run() override; // Execute

private:
    bool setUp();
    void createRunObjects();
    void scanUrlLines();
    void runLevelRegion();
    void runUrlLoop();
    void runUrlLoopInParallel(int lineCount);
    QString lineSeam(const std::optional<QString>& finishedResult, std::optional<int> nextLine);
    QString processUrlLine(const QString& line);
    void visitSite(const QString& url, const QString& key, QString& found);
    void endOfRun();

    // What a site visit asks of the run, each through a hand-off: log lines are posted, the
    // keyword lines are asked for when a page's request returns, the rest is waited for.
    void log(const QString& text) override;
    void logHits(const QStringList& keys) override;
    void startKeywordLinesRead() override;
    QStringList keywordLines() override;
    int pageLimit() override;
    void checkStop() override;
    void waitAfterFailure() override;

    // The run is failing: the visits in flight end at their next check point and their requests
    // at once, without that passing for the user's stop.
    void abandonVisits();
    void abortRequestAfterStopGrace();
    void logFailure(const QString& message);

    // The four operations run on the UI thread, reading the hand-off fields.
    void UpdateBusyState();
    void AddLogMessage();
    void UpdateProgress();
    void ShowResult();
    void busyOff();

    // Runs operation on the UI thread and waits for it; its exception comes back here, and so
    // does the first exception of an operation posted before it. Never called on the UI thread,
    // which would wait for itself.
    void handOff(const std::function<void()>& operation);
    // Queues operation for the UI thread without waiting: the UI thread runs queued operations
    // in order, each before any later hand-off, so what the window shows is the same as with a
    // hand-off; only the scraper does not wait for the repaint. For operations that give nothing
    // back.
    void post(std::function<void()> operation);
    template <typename T> T read(const std::function<T()>& operation) {
        T value{};
        handOff([&] { value = operation(); });
        return value;
    }

    void localhttpCookie(TSslHttpCli& sender, const QString& cookie, bool& accept);
    void localhttpRequestHeaderBegin(TSslHttpCli& sender);

    ScraperWindow& window_;
    // The first exception of a posted operation: set on the UI thread, taken by the next
    // hand-off, which the UI thread runs after it.
    std::exception_ptr postedFailure_;
    // The read of the keyword lines started for the page being decoded, until it is taken.
    struct KeywordLinesRead;
    std::shared_ptr<KeywordLinesRead> keywordLinesRead_;
    TStringList& Data_OrigUrl;
    TStringList& Data_UrlParsed;
    TStringList& Data_ICQ;
    const ScraperSettings settings_;

    // Hand-off fields: written by the scraper right before their hand-off.
    QString result;
    // Written and read on the UI thread only: log lines are posted.
    QString LogMessageText;
    bool CursorHourGlass = false;
    qint32 ProgressBarPosition = 0;
    qint32 ProgressBarMax = 0;

    // The run's own objects, from set-up to the end of the run.
    std::unique_ptr<TSslContext> sslcontext;
    std::unique_ptr<TSslHttpCli> localhttp;
    std::unique_ptr<QByteArray> body_;
    std::unique_ptr<RunCache> cache_;
    std::unique_ptr<TStringList> siteLinks_;
    std::unique_ptr<TStringList> PriorityMarkers;
    std::unique_ptr<TCookieMan> CookieMan;
    std::unique_ptr<KeywordScan> keywordScan_;

    std::atomic<bool> stop_{false};
    std::atomic<qint64> stopRequestedAtMs_{0}; // on the monotonic clock
    std::atomic<bool> pause_{false};
    std::atomic<bool> abandoned_{false};
    std::optional<QString> runFailure_;
    QMutex requestMutex_;
    QWaitCondition requestChanged_;
};
