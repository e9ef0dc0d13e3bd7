/*
 * Words run events into time-stamped log lines and, separately, into a progress position.
 * RunLog::draw chooses the text by the event's type and appends it through LogLines; RunEnded goes
 * on to endOfRun, which adds the closing line and saves the log when there is a files folder.
 * RunStarted has to come first in a run, since it empties the log and the set of keys already
 * reported. RunProgress shares no state with RunLog: ScanStarted sets its range and LineStarted
 * moves it.
 */
#include "report/RunLog.h"

#include "report/LogFile.h"
#include "text/LogTimeStamp.h"
#include "text/SystemInfo.h"
#include "text/TextEdits.h"

#include <QDateTime>

namespace {

// Line breaks become spaces, so a message of several lines still takes one log line.
QString failureText(const QString& message) {
    return QStringLiteral("Ошибка: ") + text::replaceLineBreaks(message, u" ");
}

// The event's overloads, gathered for std::visit.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
// Lets Overloaded{...} be built straight from lambdas, whose types cannot be spelled out.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

// lines is kept by reference and has to outlive this object.
RunLog::RunLog(LogLines& lines, std::optional<QString> filesFolder)
    : lines_(lines), filesFolder_(std::move(filesFolder)) {}

// std::visit compiles only when each alternative of event.what has a handler, so an event that is
// not worded, such as LineStarted, still needs an empty one.
void RunLog::draw(const RunEvent& event) {
    const qint64 at = event.atMs;
    std::visit(
        Overloaded{
            [&](const RunStarted&) {
                // Forgotten here so that a key given up in the previous run is reported again in
                // this one.
                keysGivenUp_.clear();
                lines_.clearLog();
                append(at, QStringLiteral("Начинаем работу."));
            },
            [&](const MarkerFileUnreadable& e) {
                append(at, QStringLiteral("Не удалось прочитать файл %1, ссылки берутся без "
                                          "приоритетов: %2")
                               .arg(e.file, e.message));
            },
            [&](const ScanStarted&) {
                append(at, QStringLiteral("Запускаем поиск ключевых слов по списку ссылок"));
            },
            [&](const KeywordLinesRead& e) {
                if (e.changed)
                    append(at, QStringLiteral("Список ключевых слов изменён, дальше ищем по "
                                              "новому: %1 строк")
                                   .arg(e.lines.size()));
                // Told whether or not the list has changed: unreadable lines do not depend on
                // e.changed.
                for (const UnreadableKeyLine& line : e.unreadable)
                    append(at,
                           QStringLiteral("Ключ не разобран: %1 — %2").arg(line.line, line.reason));
            },
            [&](const LineStarted&) {},
            [&](const PageStarted& e) {
                append(at, (e.startPage ? QStringLiteral("Загружаем сайт: ")
                                        : QStringLiteral("и страницу: ")) +
                               e.url);
            },
            [&](const KeyFound& e) { append(at, QStringLiteral("Найден ключ: ") + e.key); },
            [&](const PageRendered& e) {
                // The first two branches take the events without a failure, so the last two may
                // dereference e.failure. Without a failure, an unfinishedAfterS above 0 means the
                // scripts were still running after that many seconds.
                if (!e.failure && e.unfinishedAfterS > 0)
                    append(at, QStringLiteral("Скрипты страницы не закончились за %1 с: %2")
                                   .arg(e.unfinishedAfterS)
                                   .arg(e.url));
                else if (!e.failure)
                    append(at, QStringLiteral("Выполнены скрипты страницы: ") + e.url);
                else if (e.browserLost)
                    append(at, QStringLiteral("Браузер недоступен, страницы читаются без "
                                              "выполнения скриптов: ") +
                                   *e.failure);
                else
                    append(at, QStringLiteral("Не удалось выполнить скрипты страницы %1, она "
                                              "читается как загружена: %2")
                                   .arg(e.url, *e.failure));
            },
            [&](const RequestRetried& e) {
                append(at, QStringLiteral("Повтор %1 из %2 через %3 с: %4")
                               .arg(e.attempt)
                               .arg(e.attempts)
                               .arg(e.pauseS)
                               .arg(text::replaceLineBreaks(e.failure, u" ")));
            },
            // A start page's failure is the site's: its line tells it once the line is finished.
            [&](const PageEnded& e) {
                // The same key can be given up on many pages; the set keeps it to one log line in
                // a run.
                for (const QString& key : e.keysGivenUp)
                    if (!keysGivenUp_.contains(key)) {
                        keysGivenUp_.insert(key);
                        append(at,
                               QStringLiteral("Ключ %1 слишком сложный: поиск прерван").arg(key));
                    }
                if (!e.startPage && e.failure)
                    append(at, failureText(*e.failure));
            },
            [&](const LineFinished& e) {
                // A line answered from the cache repeats its result without a word.
                if (e.failure && !e.cached)
                    append(at, failureText(*e.failure));
            },
            [&](const RunEnded& e) { endOfRun(event, e); },
        },
        event.what);
}

// The outcome's own line carries the event's time, while the closing lines are stamped by
// stampedLogLine. A stopped run gets no outcome line, only the closing one.
void RunLog::endOfRun(const RunEvent& event, const RunEnded& ended) {
    switch (ended.outcome) {
    case RunEnded::Outcome::Finished:
        append(event.atMs, QStringLiteral("Сбор данных завершен"));
        break;
    case RunEnded::Outcome::Failed:
        // With setUp false, a message "x" reads "Ошибка: ERROR_x"; with setUp true it reads
        // "Ошибка: x".
        append(event.atMs,
               failureText((ended.setUp ? QString() : QStringLiteral("ERROR_")) + ended.message));
        break;
    case RunEnded::Outcome::Stopped:
        break;
    }
    if (!filesFolder_) {
        lines_.appendLog(stampedLogLine(QStringLiteral("Работа завершена")));
        return;
    }
    const QString name = QStringLiteral("log-%1.txt").arg(tickCount());
    // Appended before the file is written, so that the file holds this line too. A write problem
    // is known only afterwards, so its line appears in the log box but not in the file.
    lines_.appendLog(stampedLogLine(QStringLiteral("Работа завершена, лог записан в ") + name));
    // Folder and name are joined as they stand, so filesFolder_ has to end with a separator.
    const QString problem = writeLinesFile(*filesFolder_ + name, lines_.logLines());
    if (!problem.isEmpty())
        lines_.appendLog(stampedLogLine(
            QStringLiteral("Не удалось записать лог в файл %1: %2").arg(name, problem)));
}

void RunLog::append(qint64 atMs, const QString& text) {
    lines_.appendLog(logTimeStamp(atMs) + QStringLiteral(": ") + text);
}

bool RunProgress::follow(const RunEvent& event) {
    if (const auto* started = std::get_if<ScanStarted>(&event.what)) {
        // A negative count becomes 0, which keeps the bounds given to qBound below in order.
        maximum_ = qMax(started->lineCount, 0);
        position_ = 0;
        return true;
    }
    if (const auto* line = std::get_if<LineStarted>(&event.what)) {
        // The index counts from 0, so index 2 of 10 lines gives position 3. The upper bound keeps
        // the remainder in hint() from going below 0.
        position_ = qBound(0, line->index + 1, maximum_);
        return true;
    }
    // A stopped run leaves the bar where it was, and so does an end with setUp true; both return
    // false.
    if (const auto* ended = std::get_if<RunEnded>(&event.what);
        ended && !ended->setUp && ended->outcome != RunEnded::Outcome::Stopped) {
        position_ = 0;
        return true;
    }
    return false;
}

QString RunProgress::hint() const {
    return QStringLiteral("%1 из %2, осталось %3")
        .arg(position_)
        .arg(maximum_)
        .arg(maximum_ - position_);
}
