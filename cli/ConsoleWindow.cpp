#include "cli/ConsoleWindow.h"

#include "text/Failure.h"
#include "text/LogTimeStamp.h"

// The command line keeps no log file of its own: its log goes to standard error, to the file
// --log names and, with the run, into the history.
ConsoleWindow::ConsoleWindow(Input input, RecordWriter& records, StatusOutput& status)
    : input_(std::move(input)), records_(records), status_(status), outputs_(*this, std::nullopt) {
    elapsed_.start();
}

int ConsoleWindow::urlLineCount() {
    return int(input_.urls.size());
}

QString ConsoleWindow::urlLine(int i) {
    // value() gives an empty string for an index outside the list.
    return input_.urls.value(i);
}

QStringList ConsoleWindow::keywordLines() {
    return input_.keywords;
}

int ConsoleWindow::pageLimit() {
    return input_.limit;
}

void ConsoleWindow::handle(const RunEvent& event) {
    outputs_.handle(event);
    if (const auto* scan = std::get_if<ScanStarted>(&event.what)) {
        total_ = scan->lineCount;
        showProgress();
    } else if (const auto* line = std::get_if<LineStarted>(&event.what)) {
        if (!line->url.isEmpty()) {
            site_ = line->url;
            showProgress(true);
        }
    } else if (const auto* finished = std::get_if<LineFinished>(&event.what)) {
        write(*finished);
        ++done_;
        showProgress(done_ == total_);
    } else if (const auto* ended = std::get_if<RunEnded>(&event.what)) {
        status_.finish();
        if (onRunEnded)
            onRunEnded(*ended);
    }
}

// A closed pipe is how a reader such as `head` says it has read enough: the run stops as quietly as
// other tools do then. Any other output that cannot take a record fails the run.
void ConsoleWindow::write(const LineFinished& line) {
    if (outputClosed_)
        return;
    try {
        records_.write(line);
    } catch (const Failure&) {
        if (!records_.outputClosed())
            throw;
        outputClosed_ = true;
        if (onOutputClosed)
            onOutputClosed();
    }
}

void ConsoleWindow::logLine(const QString& text) {
    appendLog(stampedLogLine(text));
}

void ConsoleWindow::clearLog() {
    log_.clear();
}

void ConsoleWindow::appendLog(const QString& line) {
    log_ << line;
    status_.logLine(line);
}

QStringList ConsoleWindow::logLines() {
    return log_;
}

void ConsoleWindow::showProgress(bool force) {
    // Ten redraws a second are enough for the eye; more only cost the run time.
    const qint64 now = elapsed_.elapsed();
    // A draw at 250 ms blocks unforced ones until 350 ms; -1 lets the first through.
    if (!status_.showsProgress() || (!force && lastDrawnMs_ >= 0 && now - lastDrawnMs_ < 100))
        return;
    lastDrawnMs_ = now;
    status_.progress(progressText(done_, total_, site_, now));
}
