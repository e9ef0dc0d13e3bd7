#pragma once

#include "scraper/ScraperWindow.h"
#include "scraper/TScraper.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

// A window for runs without a display: it serves the URL and keyword lines and the page limit
// it was given, and records everything the run does to it, on the test's main thread.
class RecordingWindow : public QObject, public ScraperWindow {
public:
    struct Progress {
        int maximum;
        int position;
        QString hint;
    };

    // Input.
    QStringList urls;
    QStringList keywords;
    int limit = 5;
    // Called on the UI thread with the operation's name before it is carried out; may throw
    // (the run gets the failure back) or act on the run (stop, pause).
    std::function<void(const QString& operation)> beforeOperation;

    // What the run did.
    QStringList log;
    QStringList results;
    std::vector<Progress> progress;
    std::vector<bool> buttonStates; // every change of the Start and export buttons
    bool resultsFocusedAndSelected = false;
    bool finished = false;

    // The result lists the window owns.
    TStringList Data_OrigUrl;
    TStringList Data_UrlParsed;
    TStringList Data_ICQ;

    // Starts a run on this window and returns it.
    TScraper* start(const ScraperSettings& settings);
    // Processes events until the run has ended and its object is gone; false on time-out.
    bool waitForEnd(int timeoutMs = 60000);
    // The log without time stamps ("stamp: text" gives text).
    [[nodiscard]] QStringList logTexts() const;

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
    void before(const QString& operation);

    QPointer<TScraper> run_;
};

// The text of a log line after its time stamp; the line itself when it has none.
[[nodiscard]] QString withoutTimeStamp(const QString& line);
[[nodiscard]] QStringList withoutTimeStamps(const QStringList& lines);
