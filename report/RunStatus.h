#pragma once

#include "run/RunEvents.h"

#include <QString>

#include <optional>

// "m:ss" of a span of milliseconds.
[[nodiscard]] QString clockText(qint64 ms);
// How much longer a run takes at the pace it went so far, once it has done a line and not all.
[[nodiscard]] std::optional<qint64> remainingMs(int done, int total, qint64 elapsedMs);

// What a run has done so far, for the progress lines of both front ends: URL lines finished of
// all, those with keys and those that failed, the site being visited, and how the run ended.
// Follows the run's events on the front end's thread; times are the events' own.
class RunStatus {
public:
    void follow(const RunEvent& event);

    [[nodiscard]] bool running() const { return startedMs_ >= 0 && !ended_; }
    [[nodiscard]] int done() const { return done_; }
    [[nodiscard]] int total() const { return total_; }
    [[nodiscard]] const QString& site() const { return site_; }
    // «N из M строк · с ключами K · ошибок E · прошло m:ss · осталось ~m:ss», at nowMs (since the
    // epoch); once the run has ended, how it ended: «Готово: M строк, с ключами K, ошибок E, S с»,
    // «Остановлено на строке N из M», or the failure that ended it.
    [[nodiscard]] QString line(qint64 nowMs) const;

private:
    qint64 startedMs_ = -1;
    int done_ = 0;
    int total_ = 0;
    int withKeys_ = 0;
    int failed_ = 0;
    QString site_;
    std::optional<RunEnded> ended_;
    qint64 endedMs_ = 0;
};
