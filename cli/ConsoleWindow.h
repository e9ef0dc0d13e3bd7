#pragma once

#include "cli/RecordWriter.h"
#include "cli/StatusOutput.h"
#include "report/RunOutputs.h"
#include "run/RunFrontEnd.h"
#include "run/ScanLimits.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

// The front end of a run on the command line, on the main thread's event loop: it serves the URL
// lines, keyword lines and page limit it was given, writes a record for every URL line as soon as
// the line is finished (and keeps none of them), shows the log and the progress on standard error
// and tells how the run ended.
class ConsoleWindow : public QObject, public RunFrontEnd, private LogLines {
public:
    struct Input {
        QStringList urls;
        QStringList keywords;
        int limit = PageLimit.byDefault;
    };

    ConsoleWindow(Input input, RecordWriter& records, StatusOutput& status);

    // Called with the run's end, its last event.
    std::function<void(const RunEnded& ended)> onRunEnded;
    // Called once the reader of the output has gone: the run is to stop, without a word.
    std::function<void()> onOutputClosed;
    [[nodiscard]] bool outputClosed() const { return outputClosed_; }
    // Where the run is kept, if anywhere (none: nowhere): fed every event.
    void keepHistoryIn(std::unique_ptr<HistoryRecorder> history) {
        keepsHistory_ = history != nullptr;
        outputs_.keepHistoryIn(std::move(history));
    }
    [[nodiscard]] bool keepsHistory() const { return keepsHistory_; }
    // A line of the log of the program's own, stamped as the run's lines are.
    void logLine(const QString& text);
    [[nodiscard]] const QStringList& log() const { return log_; }

    QObject* uiContext() override { return this; }
    int urlLineCount() override;
    QString urlLine(int i) override;
    QStringList keywordLines() override;
    int pageLimit() override;
    void handle(const RunEvent& event) override;

private:
    void clearLog() override;
    void appendLog(const QString& line) override;
    QStringList logLines() override;
    void write(const LineFinished& line);
    // Redraws the progress line, at most ten times a second unless forced.
    void showProgress(bool force = false);

    Input input_;
    RecordWriter& records_;
    StatusOutput& status_;
    RunOutputs outputs_;
    QStringList log_;
    QElapsedTimer elapsed_;
    qint64 lastDrawnMs_ = -1;
    int done_ = 0;
    bool outputClosed_ = false;
    int total_ = 0;
    QString site_;
    bool keepsHistory_ = false;
};
