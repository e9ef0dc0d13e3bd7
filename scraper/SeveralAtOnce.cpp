#include "scraper/SeveralAtOnce.h"

#include "links/SiteLinks.h"
#include "run/ScanLimits.h"
#include "scraper/FrontEndHandOff.h"
#include "scraper/JobThread.h"
#include "scraper/RunCache.h"
#include "scraper/RunControl.h"
#include "scraper/SiteClient.h"
#include "scraper/SiteVisit.h"
#include "scraper/StopRequested.h"
#include "scraper/UrlLine.h"
#include "scraper/UrlLineProcessor.h"
#include "text/CaseMapping.h"

#include <QMutexLocker>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace {

// Lines read ahead of the frontier for each visit at once: a slow line at the frontier then holds
// back only its own release, while the free workers go on with the lines after it (with as many
// lines as workers, they stood idle until it ended). What a finished line keeps for its release
// is its events, not its pages.
constexpr int LinesReadPerVisit = 4;

// A visit among several: its events are kept for release in URL-line order; the keyword lines
// and the page limit are those read when it started.
class BufferedVisitRun : public VisitRun {
public:
    BufferedVisitRun(QStringList keywordLines, int pageLimit, std::function<void()> checkStop,
                     std::stop_token stop, std::function<void()> waitAfterFailure)
        : keywordLines_(std::move(keywordLines)), pageLimit_(pageLimit),
          checkStop_(std::move(checkStop)), stop_(std::move(stop)),
          waitAfterFailure_(std::move(waitAfterFailure)) {}

    [[nodiscard]] std::vector<RunEvent> takeEvents() { return std::move(events_); }

    void report(std::vector<RunEvent> events) override {
        for (RunEvent& event : events)
            events_.push_back(std::move(event));
    }
    void startKeywordLinesRead() override {}
    QStringList keywordLines() override { return keywordLines_; }
    int pageLimit() override { return pageLimit_; }
    void checkStop() override { checkStop_(); }
    std::stop_token stopToken() override { return stop_; }
    void waitAfterFailure() override { waitAfterFailure_(); }

private:
    std::vector<RunEvent> events_;
    QStringList keywordLines_;
    int pageLimit_;
    std::function<void()> checkStop_;
    std::stop_token stop_;
    std::function<void()> waitAfterFailure_;
};

} // namespace

enum class SeveralAtOnce::LineState {
    Queued,     // to be visited
    WaitingKey, // its cache key is in flight on an earlier line
    Running,
    Done,
    Unfinished, // its visit ended at a stop
};

struct SeveralAtOnce::Line {
    RunEvent started;             // LineStarted
    std::vector<RunEvent> events; // of its visit
    LineFinished finished;
    qint64 finishedAtMs = 0;
    QString key;  // folded cache key
    QString host; // folded host name
    LineState state = LineState::Queued;
};

// The lines read and not yet released, indexed by URL line: released lines are not kept.
class SeveralAtOnce::LineWindow {
public:
    [[nodiscard]] int frontier() const { return frontier_; }
    [[nodiscard]] int readCount() const { return frontier_ + int(lines_.size()); }
    [[nodiscard]] Line& operator[](int index) { return lines_[std::size_t(index - frontier_)]; }
    [[nodiscard]] bool frontierDone() const {
        return !lines_.empty() && lines_.front().state == LineState::Done;
    }
    [[nodiscard]] bool anyQueued() const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [](const Line& line) { return line.state == LineState::Queued; });
    }
    void push(Line line) { lines_.push_back(std::move(line)); }
    Line takeFrontier() {
        Line line = std::move(lines_.front());
        lines_.pop_front();
        ++frontier_;
        return line;
    }

private:
    std::deque<Line> lines_;
    int frontier_ = 0;
};

// A worker: its client, and its thread, started at its first visit and kept for the run.
struct SeveralAtOnce::Slot {
    std::unique_ptr<SiteClient> client; // gone once no line is left to visit
    bool busy = false;
    JobThread worker{"sitekeys-visit"};
};

SeveralAtOnce::SeveralAtOnce(FrontEndHandOff& frontEnd, RunControl& control,
                             UrlLineProcessor& processor, const ClientFactory& newClient,
                             int parallel, int lineCount)
    : frontEnd_(frontEnd), control_(control), processor_(processor), lineCount_(lineCount),
      parallel_(ParallelSites.bounded(parallel)), lines_(std::make_unique<LineWindow>()) {
    for (int i = 0; i < parallel_; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->client = newClient();
        slots_.push_back(std::move(slot));
    }
    control_.setWaker([this] {
        QMutexLocker lock(&mutex_);
        changed_.wakeAll();
    });
}

SeveralAtOnce::~SeveralAtOnce() {
    if (!finishedCleanly_)
        control_.abandon();
    for (const auto& slot : slots_)
        slot->worker.finish();
    control_.setWaker({});
}

void SeveralAtOnce::run() {
    for (;;) {
        releaseFinishedLines();
        if (lines_->frontier() == lineCount_)
            break;
        if (readAhead() || startVisits())
            continue;
        waitForChange();
    }
    finishedCleanly_ = true;
}

// The finished lines at the frontier go out, one hand-off each, in URL-line order.
void SeveralAtOnce::releaseFinishedLines() {
    for (;;) {
        QMutexLocker lock(&mutex_);
        if (!lines_->frontierDone())
            return;
        const Line line = lines_->takeFrontier();
        lock.unlock();
        frontEnd_.handOff([&] {
            frontEnd_.frontEnd().handle(line.started);
            for (const RunEvent& event : line.events)
                frontEnd_.frontEnd().handle(event);
            frontEnd_.frontEnd().handle({line.finishedAtMs, line.finished});
        });
    }
}

// Reads the lines up to LinesReadPerVisit × `parallel` ahead of the frontier, in one hand-off;
// false when there was nothing to read.
bool SeveralAtOnce::readAhead() {
    const int readUpTo = std::min(lineCount_, lines_->frontier() + LinesReadPerVisit * parallel_);
    if (lines_->readCount() >= readUpTo)
        return false;
    const int from = lines_->readCount();
    QStringList read;
    frontEnd_.handOff([&] {
        for (int i = from; i < readUpTo; ++i)
            read << frontEnd_.frontEnd().urlLine(i);
    });
    QMutexLocker lock(&mutex_);
    for (const QString& text : read)
        readLine(text);
    return true;
}

// Blank lines, cached lines and lines whose key is in flight need no visit of their own.
void SeveralAtOnce::readLine(const QString& text) {
    Line line;
    const int index = lines_->readCount();
    line.finished.index = index;
    line.finished.line = text;
    line.finished.url = urlOfLine(text);
    line.started = eventNow(LineStarted{index, text, line.finished.url});
    line.finishedAtMs = line.started.atMs;
    const QString& url = line.finished.url;
    if (url.isEmpty()) {
        line.state = LineState::Done;
    } else {
        const QString key = EscapeCacheKey(url);
        line.key = text::foldCase(key);
        line.host = text::foldCase(ExtractHost(url));
        if (std::optional<RunCache::Entry> cached = processor_.cached(key)) {
            cached->answer(line.finished);
            line.state = LineState::Done;
        } else if (keysInFlight_.contains(line.key)) {
            line.state = LineState::WaitingKey;
        } else {
            keysInFlight_.insert(line.key);
        }
    }
    lines_->push(std::move(line));
}

// Starts what may start, in line order: a free slot, no visit in flight on the host, no stop
// requested. Each visit reads the keyword lines and the page limit once, as it starts. False
// when nothing started.
bool SeveralAtOnce::startVisits() {
    std::vector<std::pair<int, Slot*>> starting;
    {
        QMutexLocker lock(&mutex_);
        for (int i = lines_->frontier();
             i < lines_->readCount() && running_ < parallel_ && !control_.stopRequested(); ++i) {
            Line& line = (*lines_)[i];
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
    frontEnd_.handOff([&] {
        keywords = frontEnd_.keywordLinesOfFrontEnd();
        limit = frontEnd_.frontEnd().pageLimit();
    });
    for (const auto& [index, slot] : starting)
        startVisit(index, *slot, keywords, limit);
    return true;
}

void SeveralAtOnce::startVisit(int index, Slot& slot, const QStringList& keywords, int limit) {
    QString text;
    {
        QMutexLocker lock(&mutex_);
        text = (*lines_)[index].finished.line;
    }
    // The slot was free: its last visit is over, or nearly (its thread ends the job first).
    slot.worker.start([this, &slot, index, text, keywords, limit] {
        BufferedVisitRun visitRun(
            keywords, limit, [this] { control_.checkStop(); }, control_.stopToken(),
            [this] { control_.waitAfterFailure(); });
        std::optional<LineFinished> finished;
        try {
            finished = processor_.process(index, text, *slot.client, visitRun);
        } catch (const StopRequested&) {
            // A stop at one of the visit's check points, or a request aborted after the stop
            // grace: the line stays unfinished.
        }
        // A worker that has no line left to visit lets its client go here, beside the visits
        // still running, rather than on the run thread once they have all ended.
        if (nothingLeftToVisit())
            slot.client.reset();
        finishVisit(index, slot, std::move(finished), visitRun.takeEvents());
    });
}

void SeveralAtOnce::finishVisit(int index, Slot& slot, std::optional<LineFinished> finished,
                                std::vector<RunEvent> events) {
    QMutexLocker lock(&mutex_);
    Line& line = (*lines_)[index];
    line.events = std::move(events);
    hostsInFlight_.remove(line.host);
    keysInFlight_.remove(line.key);
    slot.busy = false;
    --running_;
    if (finished) {
        line.finished = std::move(*finished);
        line.finishedAtMs = QDateTime::currentMSecsSinceEpoch();
        line.state = LineState::Done;
        // The lines that wait for this one get what the cache now holds for them.
        const RunCache::Entry entry = RunCache::Entry::of(line.finished);
        for (int k = index + 1; k < lines_->readCount(); ++k) {
            Line& waiting = (*lines_)[k];
            if (waiting.state == LineState::WaitingKey && waiting.key == line.key) {
                entry.answer(waiting.finished);
                waiting.finishedAtMs = line.finishedAtMs;
                waiting.state = LineState::Done;
            }
        }
    } else {
        line.state = LineState::Unfinished;
    }
    changed_.wakeAll();
}

// Every line is read and none waits for a visit: from here on no visit starts.
bool SeveralAtOnce::nothingLeftToVisit() {
    QMutexLocker lock(&mutex_);
    return lines_->readCount() == lineCount_ && !lines_->anyQueued();
}

// Nothing to release, read or start: waits for a visit to end or a request to change. A stop
// ends the loop once no visit is in flight, with the output released up to the first line that
// did not finish.
void SeveralAtOnce::waitForChange() {
    QMutexLocker lock(&mutex_);
    if (lines_->frontierDone())
        return;
    if (control_.stopRequested() && running_ == 0)
        throw StopRequested{};
    changed_.wait(&mutex_);
}
