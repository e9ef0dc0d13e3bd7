#include "history/HistoryRecorder.h"

#include "text/Failure.h"

#include <QDir>
#include <QFileInfo>

HistoryRecorder::HistoryRecorder(QString path, int keepRuns, RunRecord run,
                                 std::function<void(const QString& problem)> tell)
    : path_(std::move(path)), keepRuns_(keepRuns), run_(std::move(run)), tell_(std::move(tell)) {}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::record(const RunEvent& event) {
    if (failed_)
        return;
    try {
        if (std::holds_alternative<RunStarted>(event.what)) {
            QDir().mkpath(QFileInfo(path_).absolutePath());
            database_ = std::make_unique<HistoryDatabase>(path_);
            run_.startedMs = event.atMs;
            HistoryDatabase::Batch batch(*database_);
            runId_ = database_->beginRun(run_);
            if (keepRuns_ > 0)
                database_->keepNewest(keepRuns_);
            batch.commit();
        } else if (const auto* line = std::get_if<LineFinished>(&event.what); line && database_) {
            database_->addLine(runId_, *line);
        } else if (const auto* ended = std::get_if<RunEnded>(&event.what); ended && database_) {
            database_->endRun(runId_, *ended, event.atMs);
            database_.reset();
        }
    } catch (const Failure& failure) {
        fail(failure.message());
    }
}

void HistoryRecorder::fail(const QString& problem) {
    failed_ = true;
    database_.reset();
    if (tell_)
        tell_(QStringLiteral("Не удалось записать историю в файл %1: %2").arg(path_, problem));
}
