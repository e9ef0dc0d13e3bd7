#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What a run needs of the main window. Every operation is carried out on the UI thread (the
// thread of uiContext()); the scraper reaches them only through hand-offs queued there, so they
// happen strictly in the order asked. The lines of a text box are its logical lines, however
// the box wraps them on screen.
class ScraperWindow {
public:
    virtual ~ScraperWindow() = default;

    // The object whose thread carries out the operations.
    [[nodiscard]] virtual QObject* uiContext() = 0;

    // The URL box: its number of lines (an empty box has none, a final line break adds none)
    // and line i counted from 0 (empty past the last line).
    [[nodiscard]] virtual int urlLineCount() = 0;
    [[nodiscard]] virtual QString urlLine(int i) = 0;
    [[nodiscard]] virtual QStringList keywordLines() = 0;
    [[nodiscard]] virtual int pageLimit() = 0;

    virtual void clearLog() = 0;
    virtual void appendLog(const QString& line) = 0;
    [[nodiscard]] virtual QStringList logLines() = 0;

    virtual void clearResults() = 0;
    virtual void appendResult(const QString& line) = 0;
    virtual void focusAndSelectResults() = 0;

    // Maximum, position and tooltip of the progress bar; the tooltip is shown.
    virtual void setProgress(int maximum, int position, const QString& hint) = 0;

    // The Start and export buttons.
    virtual void setRunButtonsEnabled(bool enabled) = 0;

    // The run's last hand-off is over: the window forgets its run.
    virtual void runFinished() = 0;
};
