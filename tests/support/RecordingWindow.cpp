#include "support/RecordingWindow.h"

#include "support/TestHelpers.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

TScraper* RecordingWindow::start(const ScraperSettings& settings) {
    auto* scraper = new TScraper(*this, Data_OrigUrl, Data_UrlParsed, Data_ICQ, settings);
    run_ = scraper;
    finished = false;
    scraper->start();
    return scraper;
}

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

void RecordingWindow::clearLog() {
    before("clearLog");
    log.clear();
}

void RecordingWindow::appendLog(const QString& line) {
    before("appendLog");
    log << line;
}

QStringList RecordingWindow::logLines() {
    before("logLines");
    return log;
}

void RecordingWindow::clearResults() {
    before("clearResults");
    results.clear();
}

void RecordingWindow::appendResult(const QString& line) {
    before("appendResult");
    results << line;
}

void RecordingWindow::focusAndSelectResults() {
    before("focusAndSelectResults");
    resultsFocusedAndSelected = true;
}

void RecordingWindow::setProgress(int maximum, int position, const QString& hint) {
    before("setProgress");
    progress.push_back({maximum, position, hint});
}

void RecordingWindow::setRunButtonsEnabled(bool enabled) {
    before("setRunButtonsEnabled");
    buttonStates.push_back(enabled);
}

void RecordingWindow::runFinished() {
    before("runFinished");
    finished = true;
}

QString withoutTimeStamp(const QString& line) {
    // A stamp is the locale's date and time: it holds digits, and the first ": " ends it.
    static const QRegularExpression digit(QStringLiteral("\\d"));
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
