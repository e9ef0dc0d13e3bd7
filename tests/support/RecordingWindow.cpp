/*
 * Stands in for the program's window: it answers a run from preset fields and keeps what the run
 * reports in plain lists. start() creates the scraper, its events arrive at handle(), and
 * waitForEnd() turns the event loop until the scraper object is gone. Questions such as urlLine()
 * and drawing steps such as appendLog() first pass through before(), where a test can throw or
 * steer the run.
 */
#include "support/RecordingWindow.h"

#include "support/TestHelpers.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

// The log must exist before the scraper starts, because handle() draws through it. Log, progress
// and button states carry over from an earlier run.
TScraper* RecordingWindow::start(const ProgramSettings& settings) {
    runLog_ = std::make_unique<RunLog>(static_cast<LogLines&>(*this), settings.filesFolder);
    events.clear();
    ended.reset();
    auto* scraper = new TScraper(*this, settings);
    run_ = scraper;
    finished = false;
    scraper->start();
    return scraper;
}

// Needs both: the object gone and its RunEnded handled. A run that vanished without reporting its
// end gives false.
bool RecordingWindow::waitForEnd(int timeoutMs) {
    return waitForDestroyed(run_, timeoutMs) && finished;
}

QStringList RecordingWindow::logTexts() const {
    return withoutTimeStamps(log);
}

void RecordingWindow::before(const QString& operation) {
    if (beforeOperation)
        beforeOperation(operation);
}

int RecordingWindow::urlLineCount() {
    before("urlLineCount");
    return int(urls.size());
}

QString RecordingWindow::urlLine(int i) {
    before("urlLine");
    return urls.value(i);
}

QStringList RecordingWindow::keywordLines() {
    before("keywordLines");
    return keywords;
}

int RecordingWindow::pageLimit() {
    before("pageLimit");
    return limit;
}

// Recording precedes drawing, so an event stays in events even when before() throws during its
// drawing. A throw from onEvent leaves it unrecorded.
void RecordingWindow::handle(const RunEvent& event) {
    if (onEvent)
        onEvent(event);
    if (const auto* end = std::get_if<RunEnded>(&event.what))
        ended = *end;
    events.push_back(event);
    runLog_->draw(event);
    if (runProgress_.follow(event)) {
        before("setProgress");
        progress.push_back({runProgress_.maximum(), runProgress_.position(), runProgress_.hint()});
    }
    if (std::holds_alternative<RunStarted>(event.what)) {
        buttonStates.push_back(false);
        before("clearResults");
        results.clear();
        Data_OrigUrl.clear();
        Data_UrlParsed.clear();
        Data_ICQ.clear();
    } else if (const auto* line = std::get_if<LineFinished>(&event.what)) {
        before("appendResult");
        results << line->foundText();
        Data_OrigUrl.add(line->line);
        Data_UrlParsed.add(line->url);
        Data_ICQ.add(line->foundText());
    } else if (std::holds_alternative<RunEnded>(event.what)) {
        buttonStates.push_back(true);
        resultsFocusedAndSelected = true;
        finished = true;
    }
}

void RecordingWindow::clearLog() {
    before("clearLog");
    log.clear();
}

void RecordingWindow::appendLog(const QString& line) {
    before("appendLog");
    log << line;
}

QStringList RecordingWindow::logLines() {
    return log;
}

QString withoutTimeStamp(const QString& line) {
    // A stamp is the locale's date and time: it holds digits, and the first ": " ends it.
    static const QRegularExpression digit(QStringLiteral("\\d"));
    // "12:30:05: Done" has its first ": " at 8 and gives "Done". "Error: x" has no digit before it
    // and stays whole.
    const qsizetype end = line.indexOf(QStringLiteral(": "));
    if (end < 0 || !line.left(end).contains(digit))
        return line;
    return line.mid(end + 2);
}

QStringList withoutTimeStamps(const QStringList& lines) {
    QStringList texts;
    for (const QString& line : lines)
        texts << withoutTimeStamp(line);
    return texts;
}
