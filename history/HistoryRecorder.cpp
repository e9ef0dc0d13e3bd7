#include "history/HistoryRecorder.h"

#include "text/Failure.h"
#include "text/SystemInfo.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <utility>

HistoryRecorder::HistoryRecorder(QString path, int keepRuns, RunRecord run,
                                 std::optional<int> resumesAt,
                                 std::function<void(const QString& problem)> tell)
    : path_(std::move(path)), keepRuns_(keepRuns), run_(std::move(run)), resumesAt_(resumesAt),
      recordedKeywords_(run_.keywords), readUrls_(run_.urls), tell_(std::move(tell)) {}

HistoryRecorder::~HistoryRecorder() {
    stopWriter();
}

void HistoryRecorder::record(const RunEvent& event) {
    if (failed_)
        return;
    if (std::holds_alternative<RunStarted>(event.what))
        start(event.atMs);
    else if (const auto* read = std::get_if<KeywordLinesRead>(&event.what);
             read && writer_.joinable())
        readKeywords(*read);
    else if (const auto* line = std::get_if<LineFinished>(&event.what); line && writer_.joinable())
        finish(*line);
    else if (const auto* ended = std::get_if<RunEnded>(&event.what); ended && writer_.joinable())
        end(*ended, event.atMs);
}

void HistoryRecorder::start(qint64 atMs) {
    run_.startedMs = atMs;
    writer_ = std::thread([this] { write(); });
}

// The run keeps the keyword lines it looked for, not those the front end held at its start.
void HistoryRecorder::readKeywords(const KeywordLinesRead& read) {
    if (read.lines == recordedKeywords_ && !read.changed)
        return;
    recordedKeywords_ = read.lines;
    {
        const std::lock_guard lock(mutex_);
        keywordsRead_ = read;
        if (keywordsRead_->changed)
            keywordsChanged_ = true;
    }
    wake_.notify_one();
}

void HistoryRecorder::finish(const LineFinished& line) {
    // The URL lines the run read: the box's lines at the start, but for those edited before the
    // run took them.
    const int index = line.index + resumesAt_.value_or(0);
    if (index >= 0 && index < readUrls_.size() && readUrls_[index] != line.line) {
        readUrls_[index] = line.line;
        urlsChanged_ = true;
    }
    std::optional<QString> problem;
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        problem = writerFailure_;
        first = handedOver_.empty();
        if (!problem) {
            handedOver_.push_back(line);
            handedOver_.back().index += resumesAt_.value_or(0);
        }
    }
    if (problem)
        fail(*problem);
    else if (first) // the lines after it join the writer's batch while it gathers
        wake_.notify_one();
}

// Closing the file copies its log into it and syncs both to the disk: milliseconds the front end
// need not wait for while it ends the run. The recorder's own end waits for them.
void HistoryRecorder::end(const RunEnded& ended, qint64 atMs) {
    std::optional<QString> problem;
    {
        std::unique_lock lock(mutex_);
        ending_ = Ending{ended, atMs};
        if (urlsChanged_)
            ending_->urls = readUrls_;
        wake_.notify_one();
        endWritten_.wait(lock, [this] { return pastEnd_; });
        problem = writerFailure_;
    }
    if (problem)
        fail(*problem);
}

void HistoryRecorder::write() {
    // The history waits; the scan does not: on a busy machine the writer gets what the scan's
    // threads leave of the processors.
    setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
    nameThisThread("sitekeys-hist");
    std::unique_ptr<HistoryDatabase> database;
    try {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        database = std::make_unique<HistoryDatabase>(path_);
        HistoryDatabase::Batch batch(*database);
        const std::optional<qint64> resumed =
            resumesAt_ ? database->resumeRun(run_, *resumesAt_) : std::nullopt;
        runId_ = resumed ? *resumed : database->beginRun(run_);
        if (keepRuns_ > 0)
            database->keepNewest(keepRuns_);
        batch.commit();
        for (bool last = false; !last;) {
            std::vector<LineFinished> lines;
            std::optional<KeywordLinesRead> keywords;
            std::optional<Ending> ending;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] {
                    return !handedOver_.empty() || keywordsRead_ || ending_ || closing_;
                });
                // A transaction costs more than many lines: those that come meanwhile join it.
                wake_.wait_for(lock, std::chrono::milliseconds(GatherMs),
                               [this] { return ending_ || closing_; });
                lines.swap(handedOver_);
                keywords = std::exchange(keywordsRead_, std::nullopt);
                if (keywords)
                    keywords->changed = keywordsChanged_;
                ending = ending_;
                last = ending_ || closing_;
            }
            writeBatch(*database, keywords, lines, ending);
        }
    } catch (const Failure& failure) {
        const std::lock_guard lock(mutex_);
        writerFailure_ = failure.message();
    }
    {
        const std::lock_guard lock(mutex_);
        pastEnd_ = true;
    }
    endWritten_.notify_one();
}

void HistoryRecorder::writeBatch(HistoryDatabase& database,
                                 const std::optional<KeywordLinesRead>& keywords,
                                 const std::vector<LineFinished>& lines,
                                 const std::optional<Ending>& ending) {
    if (!keywords && lines.empty() && !ending)
        return;
    HistoryDatabase::Batch batch(database);
    if (keywords)
        database.setKeywords(runId_, keywords->lines, keywords->changed);
    for (const LineFinished& line : lines)
        database.addLine(runId_, line);
    if (ending && ending->urls)
        database.setUrls(runId_, *ending->urls);
    if (ending)
        database.endRun(runId_, ending->ended, ending->atMs);
    batch.commit();
}

void HistoryRecorder::stopWriter() {
    if (!writer_.joinable())
        return;
    {
        // Set under the lock, so that the writer cannot miss it between testing its condition and
        // going to sleep.
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void HistoryRecorder::fail(const QString& problem) {
    failed_ = true;
    stopWriter();
    if (tell_)
        tell_(QStringLiteral("Не удалось записать историю в файл %1: %2").arg(path_, problem));
}
