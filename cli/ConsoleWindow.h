#pragma once

#include "cli/RecordWriter.h"
#include "cli/StatusOutput.h"
#include "scraper/ScraperWindow.h"
#include "text/TStringList.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

// The window interface of a run on the command line, on the main thread's event loop: it serves
// the URL lines, keyword lines and page limit it was given, writes a record for every URL line
// as soon as the run hands its result over (and keeps none of them), and shows the log and the
// progress on standard error.
class ConsoleWindow : public QObject, public ScraperWindow {
public:
    struct Input {
        QStringList urls;
        QStringList keywords;
        int limit = 5;
    };

    ConsoleWindow(Input input, RecordWriter& records, StatusOutput& status);

    // The result lists of the run; each URL line's entries are taken out as its record is written.
    TStringList Data_OrigUrl;
    TStringList Data_UrlParsed;
    TStringList Data_ICQ;

    // Called once the run's last hand-off is over.
    std::function<void()> onRunFinished;
    [[nodiscard]] const QStringList& log() const { return log_; }

    QObject* uiContext() override { return this; }
    int urlLineCount() override;
    QString urlLine(int i) override;
    QStringList keywordLines() override;
    int pageLimit() override;
    void clearLog() override;
    void appendLog(const QString& line) override;
    QStringList logLines() override;
    void clearResults() override;
    void appendResult(const QString& line) override;
    void focusAndSelectResults() override;
    void setProgress(int maximum, int position, const QString& hint) override;
    void setRunButtonsEnabled(bool enabled) override;
    void runFinished() override;

private:
    // Redraws the progress line, at most ten times a second unless forced.
    void showProgress(bool force = false);

    Input input_;
    RecordWriter& records_;
    StatusOutput& status_;
    QStringList log_;
    QElapsedTimer elapsed_;
    qint64 lastDrawnMs_ = -1;
    int done_ = 0;
    int total_ = 0;
    QString site_;
};
