#pragma once

#include "history/HistoryDatabase.h"

#include <functional>
#include <memory>

// Writes a run into the history as its events come, on the front end's thread: the run when it
// starts, each URL line once it is finished (so that a killed run keeps every line it finished),
// and its end. The first failure (the file cannot be opened, is locked past the time-out, is
// corrupt or newer) is told once through tell, and nothing more is written for the run; the run
// itself goes on. With keepRuns above 0, older runs beyond that many are removed as the run
// starts.
class HistoryRecorder {
public:
    HistoryRecorder(QString path, int keepRuns, RunRecord run,
                    std::function<void(const QString& problem)> tell);
    ~HistoryRecorder();

    void record(const RunEvent& event);

private:
    void fail(const QString& problem);

    QString path_;
    int keepRuns_;
    RunRecord run_;
    std::function<void(const QString&)> tell_;
    std::unique_ptr<HistoryDatabase> database_;
    qint64 runId_ = 0;
    bool failed_ = false;
};
