/*
 * Turns a run's ending, a line's change of failure and a time stamp into text, in Russian words
 * for people and in fixed English names for programs. The functions keep no state; the times
 * depend on the system's time zone.
 */
#include "history/HistoryTexts.h"

#include <QDateTime>

QString endingWords(const RunSummary& run) {
    switch (run.ending) {
    case RunSummary::Ending::Finished:
        return QStringLiteral("завершён");
    case RunSummary::Ending::Stopped:
        return QStringLiteral("остановлен");
    case RunSummary::Ending::Failed:
        return QStringLiteral("ошибка: ") + run.message;
    case RunSummary::Ending::Running:
        return QStringLiteral("идёт");
    case RunSummary::Ending::Interrupted:
        return QStringLiteral("прерван");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new ending is not handled.
    return {};
}

QString endingName(RunSummary::Ending ending) {
    switch (ending) {
    case RunSummary::Ending::Finished:
        return QStringLiteral("finished");
    case RunSummary::Ending::Stopped:
        return QStringLiteral("stopped");
    case RunSummary::Ending::Failed:
        return QStringLiteral("failed");
    case RunSummary::Ending::Running:
        return QStringLiteral("running");
    case RunSummary::Ending::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

QString failureChangeWords(const LineChange& change) {
    if (change.failedNow && !change.failedBefore)
        return QStringLiteral("новая: ") + *change.failedNow;
    if (change.failedBefore && !change.failedNow)
        return QStringLiteral("прошла (была: %1)").arg(*change.failedBefore);
    // Failed both times: only the present message is given, even if the earlier one was different.
    if (change.failedNow)
        return *change.failedNow;
    return {};
}

QString localTimeText(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(u"yyyy-MM-dd HH:mm:ss");
}

QString isoTimeText(qint64 msSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // Qt writes no offset for a plain local time, so the time is first tied to its own offset:
    // 20:05:03 three hours ahead of UTC ends in +03:00. A zero offset is written as Z.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}
