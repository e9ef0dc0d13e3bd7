// The URL loop with several site visits at once. The run thread reads the lines ahead of the
// released frontier, answers blank and cached lines itself, starts visits on worker threads
// (one visit per host at a time, a line whose cache key is in flight waiting for that line) and
// releases every line's events in URL-line order, so that the front end sees what a run of one
// site after the other shows.
#include "scraper/TScraper.h"

#include "links/SiteLinks.h"
#include "scraper/UrlLine.h"
#include "text/CaseMapping.h"

#include <QMutexLocker>
#include <QSet>

#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A visit among several: its events are kept for release in URL-line order; the keyword lines
// and the page limit are those read when it started.
class BufferedVisitRun : public VisitRun {
public:
    BufferedVisitRun(QStringList keywordLines, int pageLimit, std::function<void()> checkStop,
                     std::function<void()> waitAfterFailure)
        : keywordLines_(std::move(keywordLines)), pageLimit_(pageLimit),
          checkStop_(std::move(checkStop)), waitAfterFailure_(std::move(waitAfterFailure)) {}

    [[nodiscard]] std::vector<RunEvent> takeEvents() { return std::move(events_); }

    void report(std::vector<RunEvent> events) override {
        for (RunEvent& event : events)
            events_.push_back(std::move(event));
    }
    void startKeywordLinesRead() override {}
    QStringList keywordLines() override { return keywordLines_; }
    int pageLimit() override { return pageLimit_; }
    void checkStop() override { checkStop_(); }
    void waitAfterFailure() override { waitAfterFailure_(); }

private:
    std::vector<RunEvent> events_;
    QStringList keywordLines_;
    int pageLimit_;
    std::function<void()> checkStop_;
    std::function<void()> waitAfterFailure_;
};

enum class LineState {
    Queued,     // to be visited
    WaitingKey, // its cache key is in flight on an earlier line
    Running,
    Done,
    Unfinished, // its visit ended at a stop
};

struct ParallelLine {
    RunEvent started;             // LineStarted
    std::vector<RunEvent> events; // of its visit
    LineFinished finished;
    qint64 finishedAtMs = 0;
    QString key;  // folded cache key
    QString host; // folded host name
    LineState state = LineState::Queued;
};

// The lines read and not yet released, indexed by URL line: released lines are not kept.
class LineWindow {
public:
    [[nodiscard]] int frontier() const { return frontier_; }
    [[nodiscard]] int readCount() const { return frontier_ + int(lines_.size()); }
    [[nodiscard]] ParallelLine& operator[](int index) {
        return lines_[std::size_t(index - frontier_)];
    }
    [[nodiscard]] bool frontierDone() const {
        return !lines_.empty() && lines_.front().state == LineState::Done;
    }
    void push(ParallelLine line) { lines_.push_back(std::move(line)); }
    ParallelLine takeFrontier() {
        ParallelLine line = std::move(lines_.front());
        lines_.pop_front();
        ++frontier_;
        return line;
    }

private:
    std::deque<ParallelLine> lines_;
    int frontier_ = 0;
};

} // namespace

// The loop's state: the visit slots and, shared with the workers under the run's request mutex,
// the lines read so far from the frontier on, and which keys and hosts are in flight.
class TScraper::SeveralAtOnce {
public:
    SeveralAtOnce(TScraper& run, int lineCount);
    SeveralAtOnce(const SeveralAtOnce&) = delete;
    SeveralAtOnce& operator=(const SeveralAtOnce&) = delete;
    // Joins every worker, whatever way the loop ends (a failure ends them first): no thread
    // outlives the objects it uses.
    ~SeveralAtOnce();

    void run();

private:
    struct Slot {
        explicit Slot(TScraper& run)
            : client(
                  *run.sslcontext, [&run] { run.abortRequestAfterStopGrace(); },
                  run.settings_.wordForms) {}
        SiteClient client;
        std::thread thread;
        bool busy = false;
    };

    void releaseFinishedLines();
    [[nodiscard]] bool readAhead();
    void readLine(const QString& text);
    [[nodiscard]] bool startVisits();
    void startVisit(int index, Slot& slot, const QStringList& keywords, int limit);
    void finishVisit(int index, Slot& slot, std::optional<LineFinished> finished,
                     std::vector<RunEvent> events);
    void waitForChange();

    TScraper& run_;
    const int lineCount_;
    const int parallel_;
    std::vector<std::unique_ptr<Slot>> slots_;
    LineWindow lines_;
    QSet<QString> keysInFlight_; // folded cache keys of the lines queued or visited
    QSet<QString> hostsInFlight_;
    int running_ = 0;
    bool finishedCleanly_ = false;
};

void TScraper::runSeveralAtOnce(int lineCount) {
    SeveralAtOnce(*this, lineCount).run();
}

TScraper::SeveralAtOnce::SeveralAtOnce(TScraper& run, int lineCount)
    : run_(run), lineCount_(lineCount),
      parallel_(ParallelSites.bounded(run.settings_.parallelSites)) {
    for (int i = 0; i < parallel_; ++i)
        slots_.push_back(std::make_unique<Slot>(run));
}

TScraper::SeveralAtOnce::~SeveralAtOnce() {
    if (!finishedCleanly_)
        run_.abandonVisits();
    for (const auto& slot : slots_)
        if (slot->thread.joinable())
            slot->thread.join();
}

void TScraper::SeveralAtOnce::run() {
    for (;;) {
        releaseFinishedLines();
        if (lines_.frontier() == lineCount_)
            break;
        if (readAhead() || startVisits())
            continue;
        waitForChange();
    }
    finishedCleanly_ = true;
}

// The finished lines at the frontier go out, one hand-off each, in URL-line order.
void TScraper::SeveralAtOnce::releaseFinishedLines() {
    for (;;) {
        QMutexLocker lock(&run_.requestMutex_);
        if (!lines_.frontierDone())
            return;
        const ParallelLine line = lines_.takeFrontier();
        lock.unlock();
        run_.handOff([&] {
            run_.frontEnd_.handle(line.started);
            for (const RunEvent& event : line.events)
                run_.frontEnd_.handle(event);
            run_.frontEnd_.handle({line.finishedAtMs, line.finished});
        });
    }
}

// Reads the lines up to `parallel` ahead of the frontier, in one hand-off; false when there was
// nothing to read.
bool TScraper::SeveralAtOnce::readAhead() {
    const int readUpTo = std::min(lineCount_, lines_.frontier() + parallel_);
    if (lines_.readCount() >= readUpTo)
        return false;
    const int from = lines_.readCount();
    QStringList read;
    run_.handOff([&] {
        for (int i = from; i < readUpTo; ++i)
            read << run_.frontEnd_.urlLine(i);
    });
    QMutexLocker lock(&run_.requestMutex_);
    for (const QString& text : read)
        readLine(text);
    return true;
}

// Blank lines, cached lines and lines whose key is in flight need no visit of their own.
void TScraper::SeveralAtOnce::readLine(const QString& text) {
    ParallelLine line;
    const int index = lines_.readCount();
    line.finished = {index, text, urlOfLine(text), {}, {}, {}};
    line.started = eventNow(LineStarted{index, text, line.finished.url});
    line.finishedAtMs = line.started.atMs;
    const QString& url = line.finished.url;
    if (url.isEmpty()) {
        line.state = LineState::Done;
    } else {
        const QString key = EscapeCacheKey(url);
        line.key = text::foldCase(key);
        line.host = text::foldCase(ExtractHost(url));
        if (std::optional<RunCache::Entry> cached = run_.cache_->lookup(key)) {
            line.finished.found = cached->found;
            line.finished.hits = cached->hits;
            line.finished.failure = cached->failure;
            line.finished.cached = true;
            line.state = LineState::Done;
        } else if (keysInFlight_.contains(line.key)) {
            line.state = LineState::WaitingKey;
        } else {
            keysInFlight_.insert(line.key);
        }
    }
    lines_.push(std::move(line));
}

// Starts what may start, in line order: a free slot, no visit in flight on the host, no stop
// requested. Each visit reads the keyword lines and the page limit once, as it starts. False
// when nothing started.
bool TScraper::SeveralAtOnce::startVisits() {
    std::vector<std::pair<int, Slot*>> starting;
    {
        QMutexLocker lock(&run_.requestMutex_);
        for (int i = lines_.frontier();
             i < lines_.readCount() && running_ < parallel_ && !run_.stop_; ++i) {
            ParallelLine& line = lines_[i];
            if (line.state != LineState::Queued || hostsInFlight_.contains(line.host))
                continue;
            Slot* slot = nullptr;
            for (const auto& candidate : slots_)
                if (!candidate->busy) {
                    slot = candidate.get();
                    break;
                }
            line.state = LineState::Running;
            hostsInFlight_.insert(line.host);
            slot->busy = true;
            ++running_;
            starting.emplace_back(i, slot);
        }
    }
    if (starting.empty())
        return false;
    QStringList keywords;
    int limit = 0;
    run_.handOff([&] {
        keywords = run_.frontEnd_.keywordLines();
        limit = run_.frontEnd_.pageLimit();
    });
    for (const auto& [index, slot] : starting)
        startVisit(index, *slot, keywords, limit);
    return true;
}

void TScraper::SeveralAtOnce::startVisit(int index, Slot& slot, const QStringList& keywords,
                                         int limit) {
    if (slot.thread.joinable())
        slot.thread.join(); // its last visit is over: the slot was free
    QString text;
    {
        QMutexLocker lock(&run_.requestMutex_);
        text = lines_[index].finished.line;
    }
    slot.thread = std::thread([this, &slot, index, text, keywords, limit] {
        BufferedVisitRun visitRun(
            keywords, limit, [this] { run_.checkStop(); }, [this] { run_.waitAfterFailure(); });
        std::optional<LineFinished> finished;
        try {
            finished = run_.processUrlLine(index, text, slot.client, visitRun);
        } catch (const StopRequested&) {
            // A stop at one of the visit's check points, or a request aborted after the stop
            // grace: the line stays unfinished.
        }
        finishVisit(index, slot, std::move(finished), visitRun.takeEvents());
    });
}

void TScraper::SeveralAtOnce::finishVisit(int index, Slot& slot,
                                          std::optional<LineFinished> finished,
                                          std::vector<RunEvent> events) {
    QMutexLocker lock(&run_.requestMutex_);
    ParallelLine& line = lines_[index];
    line.events = std::move(events);
    hostsInFlight_.remove(line.host);
    keysInFlight_.remove(line.key);
    slot.busy = false;
    --running_;
    if (finished) {
        line.finished = std::move(*finished);
        line.finishedAtMs = QDateTime::currentMSecsSinceEpoch();
        line.state = LineState::Done;
        const bool failed = line.finished.failure.has_value();
        for (int k = index + 1; k < lines_.readCount(); ++k)
            if (lines_[k].state == LineState::WaitingKey && lines_[k].key == line.key) {
                lines_[k].finished.found = failed ? QStringList() : line.finished.found;
                lines_[k].finished.hits = failed ? std::vector<KeyHit>() : line.finished.hits;
                lines_[k].finished.failure = line.finished.failure;
                lines_[k].finished.cached = true;
                lines_[k].finishedAtMs = line.finishedAtMs;
                lines_[k].state = LineState::Done;
            }
    } else {
        line.state = LineState::Unfinished;
    }
    run_.requestChanged_.wakeAll();
}

// Nothing to release, read or start: waits for a visit to end or a request to change. A stop
// ends the loop once no visit is in flight, with the output released up to the first line that
// did not finish.
void TScraper::SeveralAtOnce::waitForChange() {
    QMutexLocker lock(&run_.requestMutex_);
    if (lines_.frontierDone())
        return;
    if (run_.stop_ && running_ == 0)
        throw StopRequested{};
    run_.requestChanged_.wait(&run_.requestMutex_);
}
