#pragma once

#include "history/HistoryDatabase.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes a run into the history as its events come. The run when it starts and its end are written
// on the front end's thread; the finished URL lines are handed to a thread of the recorder's own,
// which writes them in one transaction with those that finish within GatherMs after them, so that
// the run never waits for the file. A killed run loses only the lines of its last moments.
// The first failure (the file cannot be opened, is locked past the time-out, is corrupt or newer)
// is told once through tell, on the front end's thread, and nothing more is written for the run;
// the run itself goes on. With keepRuns above 0, older runs beyond that many are removed as the
// run starts.
class HistoryRecorder {
public:
    // How long the writer lets finished lines gather before it writes them in one transaction.
    static constexpr int GatherMs = 20;

    HistoryRecorder(QString path, int keepRuns, RunRecord run,
                    std::function<void(const QString& problem)> tell);
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;
    // Writes the lines handed over, if the run did not end, and waits for the file to close;
    // tells nothing more.
    ~HistoryRecorder();

    void record(const RunEvent& event);

private:
    void start(qint64 atMs);
    void finish(const LineFinished& line);
    void end(const RunEnded& ended, qint64 atMs);
    void writeLines(); // the writer thread
    void stopWriter(); // once the lines handed over are written
    void fail(const QString& problem);

    QString path_;
    int keepRuns_;
    RunRecord run_;
    std::function<void(const QString&)> tell_;
    std::unique_ptr<HistoryDatabase> database_; // the writer's while it runs
    qint64 runId_ = 0;
    bool failed_ = false;

    std::thread writer_;
    std::thread closer_; // closes the file once the run has ended
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<LineFinished> handedOver_; // guarded by mutex_
    bool closing_ = false;                 // guarded by mutex_
    std::optional<QString> writerFailure_; // guarded by mutex_
};
