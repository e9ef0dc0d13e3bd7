// The URL loop with several site visits at once. The run thread reads the lines ahead of the
// released frontier, answers blank and cached lines itself, starts visits on worker threads
// (one visit per host at a time, a line whose cache key is in flight waiting for that line) and
// releases every line's output in URL-line order, so that the log and the results are those of
// a run of one site after the other.
#include "scraper/TScraper.h"

#include "http/RunSettings.h"
#include "links/SiteLinks.h"
#include "text/LogTimeStamp.h"
#include "text/StrUtils.h"

#include <QMutexLocker>

#include <QSet>

#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A visit among several: its log lines are kept, stamped when they happen, for release in
// URL-line order; the keyword lines and the page limit are those read when it started.
class BufferedVisitRun : public VisitRun {
public:
    BufferedVisitRun(QStringList keywordLines, int pageLimit, std::function<void()> checkStop,
                     std::function<void()> waitAfterFailure)
        : keywordLines_(std::move(keywordLines)), pageLimit_(pageLimit),
          checkStop_(std::move(checkStop)), waitAfterFailure_(std::move(waitAfterFailure)) {}

    [[nodiscard]] const QStringList& logLines() const { return logLines_; }

    void log(const QString& text) override { logLines_ << stampedLogLine(text); }
    void logHits(const QStringList& keys) override {
        for (const QString& key : keys)
            log(QStringLiteral("Найден ключ: ") + key);
    }
    void startKeywordLinesRead() override {}
    QStringList keywordLines() override { return keywordLines_; }
    int pageLimit() override { return pageLimit_; }
    void checkStop() override { checkStop_(); }
    void waitAfterFailure() override { waitAfterFailure_(); }

private:
    QStringList logLines_;
    QStringList keywordLines_;
    int pageLimit_;
    std::function<void()> checkStop_;
    std::function<void()> waitAfterFailure_;
};

// What one visit works with, kept from visit to visit of its slot.
struct VisitSlot {
    std::unique_ptr<TSslHttpCli> http;
    QByteArray body;
    TCookieMan cookies;
    TStringList siteLinks;
    KeywordScan scan;
    std::thread thread;
    bool busy = false;
};

enum class LineState {
    Queued,     // to be visited
    WaitingKey, // its cache key is in flight on an earlier line
    Running,
    Done,
    Unfinished, // its visit ended at a stop
};

struct ParallelLine {
    QString line;
    QString url;
    QString key;  // folded cache key
    QString host; // folded host name
    LineState state = LineState::Queued;
    QString found;
    QStringList log;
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

void TScraper::runUrlLoopInParallel(int lineCount) {
    const int parallel = qBound(1, settings_.parallelSites, 32);
    std::vector<VisitSlot> visitSlots(static_cast<std::size_t>(parallel));
    for (VisitSlot& slot : visitSlots) {
        slot.http = std::make_unique<TSslHttpCli>();
        configureClientForRun(*slot.http);
        slot.http->SslContext = sslcontext.get();
        slot.http->RcvdStream = &slot.body;
        slot.http->OnCookie = [&slot](TSslHttpCli& sender, const QString&, bool&) {
            slot.cookies.storeCookies(sender);
        };
        slot.http->OnRequestHeaderBegin = [&slot](TSslHttpCli& sender) {
            sender.Cookie = cookieHeaderValue(slot.cookies, sender.HostName);
        };
        slot.http->OnProgress = [this](TSslHttpCli&) { abortRequestAfterStopGrace(); };
    }

    // Shared with the workers under requestMutex_: the lines read so far, from the frontier on,
    // which keys and hosts are in flight, and the run cache.
    LineWindow lines;
    QSet<QString> keysInFlight; // folded cache keys of the lines queued or visited
    QSet<QString> hostsInFlight;
    int running = 0;

    // Joins every worker, whatever way the loop ends (a failure of the window ends them first):
    // no thread outlives the objects it uses.
    struct Joiner {
        TScraper& run;
        std::vector<VisitSlot>& visitSlots;
        bool stopWorkers = true;
        ~Joiner() {
            if (stopWorkers)
                run.abandonVisits();
            for (VisitSlot& slot : visitSlots)
                if (slot.thread.joinable())
                    slot.thread.join();
        }
    } joiner{*this, visitSlots};

    const auto finishVisit = [&](int index, VisitSlot& slot,
                                 const std::optional<SiteVisit::Outcome>& outcome,
                                 const QStringList& log) {
        QMutexLocker lock(&requestMutex_);
        ParallelLine& line = lines[index];
        line.log = log;
        hostsInFlight.remove(line.host);
        keysInFlight.remove(line.key);
        slot.busy = false;
        --running;
        if (outcome) {
            line.found = outcome->found;
            line.state = LineState::Done;
            const bool nothing = outcome->failed || line.found.isEmpty();
            cache_->add(EscapeCacheKey(line.url),
                        nothing ? RunCache::NothingFound.toString() : line.found);
            for (int k = index + 1; k < lines.readCount(); ++k)
                if (lines[k].state == LineState::WaitingKey && lines[k].key == line.key) {
                    lines[k].found = nothing ? QString() : line.found;
                    lines[k].state = LineState::Done;
                }
        } else {
            line.state = LineState::Unfinished;
        }
        requestChanged_.wakeAll();
    };

    const auto startVisit = [&](int index, VisitSlot& slot, const QStringList& keywords,
                                int limit) {
        if (slot.thread.joinable())
            slot.thread.join(); // its last visit is over: the slot was free
        const QString url = lines[index].url;
        slot.thread = std::thread([&, index, url, keywords, limit] {
            BufferedVisitRun visitRun(
                keywords, limit, [this] { checkStop(); }, [this] { waitAfterFailure(); });
            std::optional<SiteVisit::Outcome> outcome;
            try {
                slot.cookies.Clear();
                outcome =
                    SiteVisit(visitRun, *slot.http, slot.siteLinks, *PriorityMarkers, slot.scan)
                        .visit(url);
            } catch (const StopRequested&) {
                // A stop at one of the visit's check points, or a request aborted after the
                // stop grace: the line stays unfinished.
            }
            finishVisit(index, slot, outcome, visitRun.logLines());
        });
    };

    for (;;) {
        // Release the finished lines at the frontier, one hand-off each, in URL-line order.
        for (;;) {
            QMutexLocker lock(&requestMutex_);
            if (!lines.frontierDone())
                break;
            const ParallelLine line = lines.takeFrontier();
            lock.unlock();
            Data_OrigUrl.add(line.line);
            Data_UrlParsed.add(line.url);
            Data_ICQ.add(line.found);
            ++ProgressBarPosition;
            handOff([&] {
                for (const QString& logLine : line.log)
                    window_.appendLog(logLine);
                window_.appendResult(line.found);
                UpdateProgress();
            });
        }
        if (lines.frontier() == lineCount)
            break;

        // Read the lines up to `parallel` ahead of the frontier, in one hand-off. Blank lines,
        // cached lines and lines whose key is in flight need no visit of their own.
        const int readUpTo = std::min(lineCount, lines.frontier() + parallel);
        if (lines.readCount() < readUpTo) {
            const int from = lines.readCount();
            QStringList read;
            handOff([&] {
                for (int i = from; i < readUpTo; ++i)
                    read << window_.urlLine(i);
            });
            QMutexLocker lock(&requestMutex_);
            for (const QString& text : read) {
                ParallelLine line;
                line.line = text;
                line.url = trimBlanks(text);
                if (line.url.isEmpty()) {
                    line.state = LineState::Done;
                } else {
                    if (!line.url.startsWith(u"http"))
                        line.url = QStringLiteral("http://") + line.url;
                    const QString key = EscapeCacheKey(line.url);
                    line.key = foldCase(key);
                    line.host = foldCase(ExtractHost(line.url));
                    QString cached;
                    if (cache_->lookup(key, cached)) {
                        line.found = cached == RunCache::NothingFound ? QString() : cached;
                        line.state = LineState::Done;
                    } else if (keysInFlight.contains(line.key)) {
                        line.state = LineState::WaitingKey;
                    } else {
                        keysInFlight.insert(line.key);
                    }
                }
                lines.push(line);
            }
            continue;
        }

        // Start what may start, in line order: a free slot, no visit in flight on the host, no
        // stop requested.
        std::vector<std::pair<int, VisitSlot*>> starting;
        {
            QMutexLocker lock(&requestMutex_);
            for (int i = lines.frontier(); i < lines.readCount() && running < parallel && !stop_;
                 ++i) {
                ParallelLine& line = lines[i];
                if (line.state != LineState::Queued || hostsInFlight.contains(line.host))
                    continue;
                VisitSlot* slot = nullptr;
                for (VisitSlot& candidate : visitSlots)
                    if (!candidate.busy) {
                        slot = &candidate;
                        break;
                    }
                line.state = LineState::Running;
                hostsInFlight.insert(line.host);
                slot->busy = true;
                ++running;
                starting.emplace_back(i, slot);
            }
        }
        if (!starting.empty()) {
            // Each visit reads the keyword lines and the page limit once, as it starts.
            QStringList keywords;
            int limit = 0;
            handOff([&] {
                keywords = window_.keywordLines();
                limit = window_.pageLimit();
            });
            for (const auto& [index, slot] : starting)
                startVisit(index, *slot, keywords, limit);
            continue;
        }

        // Nothing to release, read or start: wait for a visit to end or a request to change. A
        // stop ends the loop once no visit is in flight, with the output released up to the
        // first line that did not finish.
        QMutexLocker lock(&requestMutex_);
        if (lines.frontierDone())
            continue;
        if (stop_ && running == 0)
            throw StopRequested{};
        requestChanged_.wait(&requestMutex_);
    }
    joiner.stopWorkers = false;
}
