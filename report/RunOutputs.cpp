/*
 * Passes each run event to the log and, when there is one, to the history, in an order that
 * depends on whether the event ends the run. historyFor prepares that history before the run: it
 * packs the run's options into compact JSON and hands them, with the URL and keyword lines, to a
 * HistoryRecorder.
 */
#include "report/RunOutputs.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

RunOutputs::RunOutputs(LogLines& lines, std::optional<QString> filesFolder)
    : log_(lines, std::move(filesFolder)) {}

// The order matters when the history tells its trouble through the log. RunStarted clears the log,
// so the history records it afterwards, or its message would be wiped. RunEnded makes the log
// write its file, so the history records it first, or its message would miss the file.
void RunOutputs::handle(const RunEvent& event) {
    const bool last = std::holds_alternative<RunEnded>(event.what);
    if (history_ && last)
        history_->record(event);
    log_.draw(event);
    if (history_ && !last)
        history_->record(event);
}

std::unique_ptr<HistoryRecorder> historyFor(const ProgramSettings& settings,
                                            const KeptRunOptions& options, QStringList urls,
                                            QStringList keywords, std::optional<int> resumesAt,
                                            std::function<void(const QString& problem)> tell) {
    // Null means that no history is kept; RunOutputs::handle then only draws the log.
    if (!settings.keepHistory || settings.historyFile.isEmpty())
        return nullptr;
    // These choices are stored even when they equal the defaults. QJsonObject sorts its keys, so
    // the order of insertion does not show in the text.
    QJsonObject choices{{QStringLiteral("limit"), options.limit},
                        {QStringLiteral("wordForms"), settings.wordForms},
                        {QStringLiteral("visibleText"), settings.visibleText},
                        {QStringLiteral("operators"), settings.keyOperators},
                        {QStringLiteral("javaScript"), javaScriptName(settings.javaScript)},
                        {QStringLiteral("parallel"), settings.parallelSites},
                        {QStringLiteral("format"), options.format},
                        {QStringLiteral("header"), options.header}};
    // Present only for a part of a list, so a missing key means the whole list.
    if (options.shard)
        choices.insert(QStringLiteral("shard"), *options.shard);
    // Named where they differ from the defaults.
    if (settings.connectTimeoutS != ConnectTimeout.byDefault)
        choices.insert(QStringLiteral("connectTimeout"), settings.connectTimeoutS);
    if (settings.idleTimeoutS != IdleTimeout.byDefault)
        choices.insert(QStringLiteral("idleTimeout"), settings.idleTimeoutS);
    if (settings.pageTimeoutS != PageTimeout.byDefault)
        choices.insert(QStringLiteral("pageTimeout"), settings.pageTimeoutS);
    if (!settings.userAgent.isEmpty())
        choices.insert(QStringLiteral("userAgent"), settings.userAgent);
    if (settings.retries != Retries.byDefault)
        choices.insert(QStringLiteral("retries"), settings.retries);
    if (settings.waitAfterFailureMs != FailureWait.byDefault)
        choices.insert(QStringLiteral("waitAfterFailure"), settings.waitAfterFailureMs);
    // urls and keywords are moved into the record and must not be read after this.
    RunRecord run{0, QString::fromUtf8(QJsonDocument(choices).toJson(QJsonDocument::Compact)),
                  std::move(urls), std::move(keywords), QCoreApplication::applicationVersion()};
    return std::make_unique<HistoryRecorder>(settings.historyFile, settings.keepRuns,
                                             std::move(run), resumesAt, std::move(tell));
}
