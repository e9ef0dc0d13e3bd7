#pragma once

#include "run/RunEvents.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The log box of a front end, or what stands for it.
class LogLines {
public:
    virtual ~LogLines() = default;
    virtual void clearLog() = 0;
    virtual void appendLog(const QString& line) = 0;
    [[nodiscard]] virtual QStringList logLines() = 0;
};

// Words a run's log from its events, the one place that does, for every front end: each line is
// the time stamp of when its event happened, ": " and the text. At the end of a run it adds the end
// line and, given a files folder, writes the log file, "log-<ticks>.txt" there, holding every line
// of the log at that moment (the front end's own lines among them).
class RunLog {
public:
    RunLog(LogLines& lines, std::optional<QString> filesFolder);

    void draw(const RunEvent& event);

private:
    void append(qint64 atMs, const QString& text);
    void endOfRun(const RunEvent& event, const RunEnded& ended);

    LogLines& lines_;
    std::optional<QString> filesFolder_;
    QSet<QString> keysGivenUp_; // logged once in a run
};

// The progress bar that a run's events move: its maximum is the number of URL lines, its position
// counts the lines taken up; a run that is not stopped puts it back to 0 at its end.
class RunProgress {
public:
    // Whether the event moved the bar.
    bool follow(const RunEvent& event);

    [[nodiscard]] int maximum() const { return maximum_; }
    [[nodiscard]] int position() const { return position_; }
    // "3 из 10, осталось 7".
    [[nodiscard]] QString hint() const;

private:
    int maximum_ = 0;
    int position_ = 0;
};
