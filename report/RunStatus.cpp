/*
 * Counts what a run has done from its events and words it as one status line. follow starts afresh
 * on RunStarted, adds up finished lines and keeps the end; line then gives nothing before a start,
 * a summary after the end, and otherwise the counts with the elapsed and estimated time.
 */
#include "report/RunStatus.h"

// 125000 ms is 125 s and gives "2:05". Minutes are not folded into hours: 3725000 ms gives
// "62:05".
QString clockText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

std::optional<qint64> remainingMs(int done, int total, qint64 elapsedMs) {
    // Also keeps the division below from dividing by 0.
    if (done <= 0 || done >= total)
        return std::nullopt;
    // With 3 of 10 lines done in 60000 ms, 60000 * 7 / 3 gives 140000 ms. Multiplying first keeps
    // the precision that an early integer division would lose.
    return elapsedMs * (total - done) / done;
}

void RunStatus::follow(const RunEvent& event) {
    if (std::holds_alternative<RunStarted>(event.what)) {
        *this = RunStatus();
        startedMs_ = event.atMs;
    } else if (const auto* scan = std::get_if<ScanStarted>(&event.what)) {
        total_ = scan->lineCount;
    } else if (const auto* page = std::get_if<PageStarted>(&event.what)) {
        if (page->startPage)
            site_ = page->url;
    } else if (const auto* line = std::get_if<LineFinished>(&event.what)) {
        ++done_;
        // A line with both keys and a failure raises both counters, so they may add up to more
        // than done_.
        withKeys_ += line->found.isEmpty() ? 0 : 1;
        failed_ += line->failure ? 1 : 0;
    } else if (const auto* end = std::get_if<RunEnded>(&event.what)) {
        ended_ = *end;
        endedMs_ = event.atMs;
        site_.clear();
    }
}

QString RunStatus::line(qint64 nowMs) const {
    if (startedMs_ < 0)
        return {};
    if (ended_) {
        switch (ended_->outcome) {
        case RunEnded::Outcome::Finished:
            // Adding 500 rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
            return QStringLiteral("Готово: %1 строк, с ключами %2, ошибок %3, %4 с")
                .arg(done_)
                .arg(withKeys_)
                .arg(failed_)
                .arg((endedMs_ - startedMs_ + 500) / 1000);
        case RunEnded::Outcome::Stopped:
            return QStringLiteral("Остановлено на строке %1 из %2").arg(done_ + 1).arg(total_);
        case RunEnded::Outcome::Failed:
            return QStringLiteral("Прервано: ") + ended_->message;
        }
    }
    // nowMs has to come from the same clock as the events' atMs.
    const qint64 elapsed = nowMs - startedMs_;
    QString text = QStringLiteral("%1 из %2 строк · с ключами %3 · ошибок %4 · прошло %5")
                       .arg(done_)
                       .arg(total_)
                       .arg(withKeys_)
                       .arg(failed_)
                       .arg(clockText(elapsed));
    if (const std::optional<qint64> left = remainingMs(done_, total_, elapsed))
        text += QStringLiteral(" · осталось ~") + clockText(*left);
    return text;
}
