#include "history/HistoryRecorder.h"

#include "text/Failure.h"
#include "text/SystemInfo.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

HistoryRecorder::HistoryRecorder(QString path, int keepRuns, RunRecord run,
                                 std::function<void(const QString& problem)> tell)
    : path_(std::move(path)), keepRuns_(keepRuns), run_(std::move(run)), tell_(std::move(tell)) {}

HistoryRecorder::~HistoryRecorder() {
    stopWriter();
    if (closer_.joinable())
        closer_.join();
}

void HistoryRecorder::record(const RunEvent& event) {
    if (failed_)
        return;
    try {
        if (std::holds_alternative<RunStarted>(event.what))
            start(event.atMs);
        else if (const auto* line = std::get_if<LineFinished>(&event.what); line && database_)
            finish(*line);
        else if (const auto* ended = std::get_if<RunEnded>(&event.what); ended && database_)
            end(*ended, event.atMs);
    } catch (const Failure& failure) {
        fail(failure.message());
    }
}

void HistoryRecorder::start(qint64 atMs) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    database_ = std::make_unique<HistoryDatabase>(path_);
    run_.startedMs = atMs;
    HistoryDatabase::Batch batch(*database_);
    runId_ = database_->beginRun(run_);
    if (keepRuns_ > 0)
        database_->keepNewest(keepRuns_);
    batch.commit();
    writer_ = std::thread([this] { writeLines(); });
}

void HistoryRecorder::finish(const LineFinished& line) {
    std::optional<QString> problem;
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        problem = writerFailure_;
        first = handedOver_.empty();
        if (!problem)
            handedOver_.push_back(line);
    }
    if (problem)
        fail(*problem);
    else if (first) // the lines after it join the writer's batch while it gathers
        wake_.notify_one();
}

void HistoryRecorder::end(const RunEnded& ended, qint64 atMs) {
    stopWriter();
    if (writerFailure_) {
        fail(*writerFailure_);
        return;
    }
    database_->endRun(runId_, ended, atMs);
    // Closing the file copies its log into it and syncs both to the disk: milliseconds the front
    // end need not wait for while it ends the run. The recorder's own end waits for them.
    closer_ = std::thread([database = std::move(database_)]() mutable {
        nameThisThread("sitekeys-close");
        database.reset();
    });
}

void HistoryRecorder::writeLines() {
    // The history waits; the scan does not: on a busy machine the writer gets what the scan's
    // threads leave of the processors.
    setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
    nameThisThread("sitekeys-hist");
    for (;;) {
        std::vector<LineFinished> lines;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !handedOver_.empty() || closing_; });
            // A transaction costs more than many lines: those that come meanwhile join it.
            wake_.wait_for(lock, std::chrono::milliseconds(GatherMs), [this] { return closing_; });
            if (handedOver_.empty())
                return;
            lines.swap(handedOver_);
        }
        try {
            HistoryDatabase::Batch batch(*database_);
            for (const LineFinished& line : lines)
                database_->addLine(runId_, line);
            batch.commit();
        } catch (const Failure& failure) {
            const std::lock_guard lock(mutex_);
            writerFailure_ = failure.message();
            return;
        }
    }
}

void HistoryRecorder::stopWriter() {
    if (!writer_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void HistoryRecorder::fail(const QString& problem) {
    failed_ = true;
    stopWriter();
    database_.reset();
    if (tell_)
        tell_(QStringLiteral("Не удалось записать историю в файл %1: %2").arg(path_, problem));
}
