#pragma once

#include "history/HistoryRecorder.h"
#include "report/RunLog.h"
#include "run/ProgramSettings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What both front ends draw from a run's events besides their own view, in one order: the log,
// worded into the front end's log lines (and, given a files folder, written to its log file), and
// the run's history, which takes the run's end before the log's end line so that its trouble is
// told in the log. For the front end's thread, one run at a time.
class RunOutputs {
public:
    RunOutputs(LogLines& lines, std::optional<QString> filesFolder);

    // The history of the run about to start: none, or where it is kept (historyFor).
    void keepHistoryIn(std::unique_ptr<HistoryRecorder> history) { history_ = std::move(history); }
    // Lets go of the run's history (its file closes); after the run's end.
    void forgetHistory() { history_.reset(); }

    void handle(const RunEvent& event);

private:
    RunLog log_;
    std::unique_ptr<HistoryRecorder> history_;
};

// How a run was asked for, as the history keeps it in the run's options.
struct KeptRunOptions {
    int limit = PageLimit.byDefault;
    QString format;               // of its records: what `history show` writes them in
    bool header = true;           // its records begin with a header line
    std::optional<QString> shard; // "K/N", for a part of a list
};

// Where a run is kept, unless the settings say nowhere: the run with its options and lines;
// resumesAt as for HistoryRecorder; tell says the history's trouble.
[[nodiscard]] std::unique_ptr<HistoryRecorder>
historyFor(const ProgramSettings& settings, const KeptRunOptions& options, QStringList urls,
           QStringList keywords, std::optional<int> resumesAt,
           std::function<void(const QString& problem)> tell);
