#include "scraper/TScraper.h"

#include "links/SiteLinks.h"
#include "scraper/UrlLine.h"
#include "text/Failure.h"
#include "text/SystemInfo.h"

#include <QMutexLocker>
#include <QSemaphore>

#include <chrono>
#include <memory>
#include <utility>

namespace {

constexpr int FailureWaitMs = 1000;

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TScraper::TScraper(RunFrontEnd& frontEnd, ProgramSettings settings)
    : frontEnd_(frontEnd), settings_(std::move(settings)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TScraper::~TScraper() = default;

void TScraper::requestStop() {
    QMutexLocker lock(&requestMutex_);
    if (!stop_)
        stopRequestedAtMs_ = monotonicMs();
    stop_ = true;
    requestChanged_.wakeAll();
}

void TScraper::setPauseRequested(bool paused) {
    QMutexLocker lock(&requestMutex_);
    pause_ = paused;
    requestChanged_.wakeAll();
}

void TScraper::run() {
    if (setUp())
        scanUrlLines();
    endOfRun();
}

// The run's start and its objects. A failure here ends the run straight away.
bool TScraper::setUp() {
    try {
        handOff([this] { frontEnd_.handle(eventNow(RunStarted{})); });
        createRunObjects();
        return true;
    } catch (const std::exception& failure) {
        ended_ = {RunEnded::Outcome::Failed, failureMessage(failure), true};
        return false;
    }
}

void TScraper::createRunObjects() {
    sslcontext = std::make_unique<TSslContext>(settings_.tls);
    if (settings_.parallelSites <= 1)
        site_ = std::make_unique<SiteClient>(
            *sslcontext, [this] { abortRequestAfterStopGrace(); }, settings_.wordForms);
    cache_ = std::make_unique<RunCache>();
    PriorityMarkers = std::make_unique<TStringList>();
    const QString markerFile = settings_.filesFolder + PriorityMarkerFileName.toString();
    try {
        loadPriorityMarkers(markerFile, *PriorityMarkers);
    } catch (const Failure& failure) {
        PriorityMarkers->clear();
        report(
            {eventNow(MarkerFileUnreadable{PriorityMarkerFileName.toString(), failure.message()})});
    }
}

// The scan proper, the run-level region: a failure ends it as the run's failure, a stop quietly
// wherever it comes.
void TScraper::scanUrlLines() {
    try {
        checkStop(); // before the run
        int lineCount = 0;
        handOff([&] {
            lineCount = frontEnd_.urlLineCount();
            frontEnd_.handle(eventNow(ScanStarted{lineCount}));
        });
        if (settings_.parallelSites > 1)
            runSeveralAtOnce(lineCount);
        else
            runOneAtATime(lineCount);
        ended_ = {RunEnded::Outcome::Finished, {}, false};
    } catch (const StopRequested&) {
        ended_ = {RunEnded::Outcome::Stopped, {}, false};
    } catch (const std::exception& failure) {
        ended_ = {RunEnded::Outcome::Failed, failureMessage(failure), false};
    }
}

LineFinished TScraper::processUrlLine(int index, const QString& line, SiteClient& client,
                                      VisitRun& run) {
    LineFinished result{index, line, urlOfLine(line), {}, {}, {}};
    client.CookieMan.Clear();
    if (result.url.isEmpty())
        return result;
    const QString key = EscapeCacheKey(result.url);
    {
        QMutexLocker lock(&requestMutex_);
        if (std::optional<RunCache::Entry> cached = cache_->lookup(key)) {
            result.found = cached->found;
            result.hits = cached->hits;
            result.failure = cached->failure;
            result.cached = true;
            return result;
        }
    }
    const SiteVisit::Outcome outcome =
        SiteVisit(run, client, *PriorityMarkers, index).visit(result.url);
    result.found = outcome.found;
    result.hits = outcome.hits;
    result.failure = outcome.failure;
    QMutexLocker lock(&requestMutex_);
    // A failed site is answered with nothing found when its URL comes again.
    cache_->add(key, outcome.failure ? RunCache::Entry{{}, {}, outcome.failure}
                                     : RunCache::Entry{outcome.found, outcome.hits, {}});
    return result;
}

void TScraper::endOfRun() {
    site_.reset();
    sslcontext.reset();
    cache_.reset();
    PriorityMarkers.reset();
    try {
        handOff([this] { frontEnd_.handle(eventNow(ended_)); });
    } catch (const std::exception&) {
        // Nothing is left to report it to.
    }
}

void TScraper::report(std::vector<RunEvent> events) {
    post([this, events = std::move(events)] {
        for (const RunEvent& event : events)
            frontEnd_.handle(event);
    });
}

// Shared by both threads, so that neither outlives it; answered once the front end's thread lets
// go of the read, after carrying it out or when the front end is gone and it is dropped unrun.
struct TScraper::KeywordLinesRead {
    QStringList lines;
    std::exception_ptr failure;
    QSemaphore answered;
};

void TScraper::startKeywordLinesRead() {
    struct Answer {
        explicit Answer(std::shared_ptr<KeywordLinesRead> pending) : read(std::move(pending)) {}
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        ~Answer() { read->answered.release(); }
        std::shared_ptr<KeywordLinesRead> read;
    };
    keywordLinesRead_ = std::make_shared<KeywordLinesRead>();
    post([this, answer = std::make_shared<Answer>(keywordLinesRead_)] {
        try {
            answer->read->lines = frontEnd_.keywordLines();
        } catch (...) {
            answer->read->failure = std::current_exception();
        }
    });
}

QStringList TScraper::keywordLines() {
    const std::shared_ptr<KeywordLinesRead> started = std::exchange(keywordLinesRead_, nullptr);
    if (!started)
        return read<QStringList>([this] { return frontEnd_.keywordLines(); });
    started->answered.acquire();
    // What was posted before the read has been carried out too.
    if (postedFailure_)
        std::rethrow_exception(std::exchange(postedFailure_, nullptr));
    if (started->failure)
        std::rethrow_exception(started->failure);
    return started->lines;
}

int TScraper::pageLimit() {
    return read<int>([this] { return frontEnd_.pageLimit(); });
}

void TScraper::abandonVisits() {
    QMutexLocker lock(&requestMutex_);
    abandoned_ = true;
    requestChanged_.wakeAll();
}

void TScraper::checkStop() {
    QMutexLocker lock(&requestMutex_);
    while (pause_ && !stop_ && !abandoned_)
        requestChanged_.wait(&requestMutex_);
    if (stop_ || abandoned_)
        throw StopRequested{};
}

void TScraper::abortRequestAfterStopGrace() {
    if (abandoned_ || (stop_ && monotonicMs() - stopRequestedAtMs_ >= StopGraceMs))
        throw StopRequested{};
}

void TScraper::waitAfterFailure() {
    QMutexLocker lock(&requestMutex_);
    const std::int32_t start = tickCount();
    while (!stop_ && !abandoned_) {
        const std::int32_t elapsed = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(tickCount()) - static_cast<std::uint32_t>(start));
        if (elapsed >= FailureWaitMs)
            break;
        requestChanged_.wait(&requestMutex_, QDeadlineTimer(FailureWaitMs - elapsed));
    }
}

void TScraper::handOff(const std::function<void()>& operation) {
    Q_ASSERT_X(QThread::currentThread() != frontEnd_.uiContext()->thread(), "TScraper::handOff",
               "a hand-off from the front end's thread would wait for itself");
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        frontEnd_.uiContext(),
        [&] {
            try {
                operation();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (postedFailure_)
        std::rethrow_exception(std::exchange(postedFailure_, nullptr));
    if (failure)
        std::rethrow_exception(failure);
}

void TScraper::post(std::function<void()> operation) {
    QMetaObject::invokeMethod(
        frontEnd_.uiContext(),
        [this, operation = std::move(operation)] {
            try {
                operation();
            } catch (...) {
                if (!postedFailure_)
                    postedFailure_ = std::current_exception();
            }
        },
        Qt::QueuedConnection);
}
