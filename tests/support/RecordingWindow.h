#pragma once

#include "report/RunLog.h"
#include "run/RunFrontEnd.h"
#include "scraper/TScraper.h"
#include "text/TStringList.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

// A front end for runs without a display: it serves the URL and keyword lines and the page limit
// it was given, and records everything the run reports, on the test's main thread, drawing it as
// the window does (its log through RunLog, its results and progress from the events).
class RecordingWindow : public QObject, public RunFrontEnd, private LogLines {
public:
    struct Progress {
        int maximum;
        int position;
        QString hint;
    };

    // Input.
    QStringList urls;
    QStringList keywords;
    int limit = PageLimit.byDefault;
    // Called on the UI thread with the operation's name before it is carried out ("urlLine",
    // "keywordLines", "pageLimit", "clearLog", "appendLog", "clearResults", "appendResult", ...);
    // may throw (the run gets the failure back) or act on the run (stop, pause).
    std::function<void(const QString& operation)> beforeOperation;
    // Called on the UI thread with every event before it is recorded and drawn: a test steers
    // the run from here (pause or stop on a page's start, say); what it throws comes back to the
    // run as the failure of that hand-off.
    std::function<void(const RunEvent& event)> onEvent;

    // What the run did.
    std::vector<RunEvent> events;
    QStringList log;
    QStringList results;
    std::vector<Progress> progress;
    std::vector<bool> buttonStates; // every change of the Start and export buttons
    bool resultsFocusedAndSelected = false;
    bool finished = false;
    std::optional<RunEnded> ended; // how the last run ended

    // The result lists the window owns.
    TStringList Data_OrigUrl;
    TStringList Data_UrlParsed;
    TStringList Data_ICQ;

    // Starts a run on this window and returns it.
    TScraper* start(const ProgramSettings& settings);
    // Processes events until the run has ended and its object is gone; false on time-out.
    bool waitForEnd(int timeoutMs = 60000);
    // The log without time stamps ("stamp: text" gives text).
    [[nodiscard]] QStringList logTexts() const;

    QObject* uiContext() override { return this; }
    int urlLineCount() override;
    QString urlLine(int i) override;
    QStringList keywordLines() override;
    int pageLimit() override;
    void handle(const RunEvent& event) override;

private:
    void before(const QString& operation);
    void clearLog() override;
    void appendLog(const QString& line) override;
    QStringList logLines() override;

    QPointer<TScraper> run_;
    std::unique_ptr<RunLog> runLog_;
    RunProgress runProgress_;
};

// The text of a log line after its time stamp; the line itself when it has none.
[[nodiscard]] QString withoutTimeStamp(const QString& line);
[[nodiscard]] QStringList withoutTimeStamps(const QStringList& lines);
