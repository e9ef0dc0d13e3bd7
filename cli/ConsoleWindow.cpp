#include "cli/ConsoleWindow.h"

namespace {

// The text of a log line after its time stamp.
QStringView logText(const QString& line) {
    const qsizetype separator = line.indexOf(QStringLiteral(": "));
    return separator < 0 ? QStringView(line) : QStringView(line).sliced(separator + 2);
}

} // namespace

ConsoleWindow::ConsoleWindow(Input input, RecordWriter& records, StatusOutput& status)
    : input_(std::move(input)), records_(records), status_(status) {
    elapsed_.start();
}

int ConsoleWindow::urlLineCount() {
    return int(input_.urls.size());
}

QString ConsoleWindow::urlLine(int i) {
    return input_.urls.value(i);
}

QStringList ConsoleWindow::keywordLines() {
    return input_.keywords;
}

int ConsoleWindow::pageLimit() {
    return input_.limit;
}

void ConsoleWindow::clearLog() {
    log_.clear();
}

void ConsoleWindow::appendLog(const QString& line) {
    log_ << line;
    status_.logLine(line);
    const QStringView text = logText(line);
    if (text.startsWith(u"Загружаем сайт: ")) {
        site_ = text.sliced(16).toString();
        showProgress(true);
    }
}

QStringList ConsoleWindow::logLines() {
    return log_;
}

void ConsoleWindow::clearResults() {}

void ConsoleWindow::appendResult(const QString& line) {
    const int last = Data_OrigUrl.count() - 1;
    records_.write(Data_OrigUrl[last], Data_UrlParsed[last], line);
    Data_OrigUrl.clear();
    Data_UrlParsed.clear();
    Data_ICQ.clear();
    ++done_;
    showProgress(done_ == total_);
}

void ConsoleWindow::focusAndSelectResults() {}

void ConsoleWindow::setProgress(int maximum, int, const QString&) {
    // The bar's position counts lines begun; the progress line counts records written.
    total_ = maximum;
    showProgress();
}

void ConsoleWindow::setRunButtonsEnabled(bool) {}

void ConsoleWindow::runFinished() {
    status_.finish();
    if (onRunFinished)
        onRunFinished();
}

void ConsoleWindow::showProgress(bool force) {
    // Ten redraws a second are enough for the eye; more only cost the run time.
    const qint64 now = elapsed_.elapsed();
    if (!status_.showsProgress() || (!force && lastDrawnMs_ >= 0 && now - lastDrawnMs_ < 100))
        return;
    lastDrawnMs_ = now;
    status_.progress(progressText(done_, total_, site_, now));
}
