#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrontEndHandOff;
class RunControl;
class SiteClient;
class UrlLineProcessor;
struct LineFinished;
struct RunEvent;

// The URL loop with several site visits at once. The run thread reads the lines ahead of the
// released frontier, answers blank and cached lines itself, starts visits on worker threads (one
// visit per host at a time, a line whose cache key is in flight waiting for that line) and
// releases every line's events in URL-line order, so that the front end sees what a run of one
// site after the other shows. Each worker has a site client of its own; a visit keeps its events
// for release and reads the keyword lines and the page limit once, as it starts.
//
// The lines read and the keys and hosts in flight are shared with the workers under the loop's
// own lock; it waits on its own condition, which the run's requests also wake.
class SeveralAtOnce {
public:
    using ClientFactory = std::function<std::unique_ptr<SiteClient>()>;

    SeveralAtOnce(FrontEndHandOff& frontEnd, RunControl& control, UrlLineProcessor& processor,
                  const ClientFactory& newClient, int parallel, int lineCount);
    SeveralAtOnce(const SeveralAtOnce&) = delete;
    SeveralAtOnce& operator=(const SeveralAtOnce&) = delete;
    // Joins every worker, whatever way the loop ends (a failure abandons the visits first): no
    // thread outlives the objects it uses.
    ~SeveralAtOnce();

    // Throws StopRequested once a stop has let the visits in flight end, with the output released
    // up to the first line that did not finish; and the failure of a hand-off.
    void run();

private:
    enum class LineState;
    struct Line;
    class LineWindow;
    struct Slot;

    void releaseFinishedLines();
    [[nodiscard]] bool readAhead();
    void readLine(const QString& text);
    [[nodiscard]] bool startVisits();
    void startVisit(int index, Slot& slot, const QStringList& keywords, int limit);
    void finishVisit(int index, Slot& slot, std::optional<LineFinished> finished,
                     std::vector<RunEvent> events);
    [[nodiscard]] bool nothingLeftToVisit();
    void waitForChange();

    FrontEndHandOff& frontEnd_;
    RunControl& control_;
    UrlLineProcessor& processor_;
    const int lineCount_;
    const int parallel_;
    std::vector<std::unique_ptr<Slot>> slots_;
    QMutex mutex_;
    QWaitCondition changed_;
    std::unique_ptr<LineWindow> lines_;
    QSet<QString> keysInFlight_; // folded cache keys of the lines queued or visited
    QSet<QString> hostsInFlight_;
    int running_ = 0;
    bool finishedCleanly_ = false;
};
