// The reading side of the history file.
#include "history/HistoryDatabase.h"
#include "history/RunComparison.h"
#include "history/SqliteStatement.h"
#include "run/KeyHitsJson.h"
#include "run/RunOutcomes.h"

#include <QSysInfo>

#include <cerrno>

#include <signal.h>

namespace {

// Whether the process that wrote a run without an end is still there: only on this boot of this
// machine can its process id tell.
bool stillRunning(const QString& boot, qint64 process) {
    // A NULL process column reads as 0, and kill takes 0 or a negative id for a group of
    // processes, so such values must be turned away before the call below.
    if (boot != QString::fromLatin1(QSysInfo::bootUniqueId()) || process <= 0)
        return false;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it does
    // but belongs to another user, so that run counts as running too.
    return ::kill(pid_t(process), 0) == 0 || errno == EPERM;
}

// An outcome that outcomeNamed gives nothing for counts as Finished, through value_or.
RunSummary::Ending endingNamed(const QString& outcome) {
    switch (outcomeNamed(outcome).value_or(RunEnded::Outcome::Finished)) {
    case RunEnded::Outcome::Stopped:
        return RunSummary::Ending::Stopped;
    case RunEnded::Outcome::Failed:
        return RunSummary::Ending::Failed;
    case RunEnded::Outcome::Finished:
        break;
    }
    return RunSummary::Ending::Finished;
}

// The columns every query of runs reads, in this order; the counts of a run without an end are
// read from its lines.
#define RUN_COLUMNS                                                                                \
    "SELECT id, started_ms, options, urls, keywords, version, ended_ms, outcome, message, boot, "  \
    "process, coalesce(lines_done, (SELECT count(*) FROM lines WHERE run_id = runs.id)), "         \
    "coalesce(lines_found, (SELECT count(*) FROM lines WHERE run_id = runs.id AND keys <> "        \
    "'[]')), coalesce(lines_failed, (SELECT count(*) FROM lines WHERE run_id = runs.id AND "       \
    "failed)) FROM runs "

// The numbers are positions in RUN_COLUMNS: a column added or moved there shifts every number
// after it here.
RunSummary summaryOf(const SqliteStatement& row) {
    RunSummary summary;
    summary.id = row.number(0);
    summary.run = {row.number(1), row.text(2), row.list(3), row.list(4), row.text(5)};
    // A NULL ended_ms is what marks a run without an end. Outcome and message are read only for
    // ended runs; for the others the boot and the process tell Running from Interrupted.
    if (!row.isNull(6)) {
        summary.endedMs = row.number(6);
        summary.ending = endingNamed(row.text(7));
        summary.message = row.text(8);
    } else {
        summary.ending = stillRunning(row.text(9), row.number(10))
                             ? RunSummary::Ending::Running
                             : RunSummary::Ending::Interrupted;
    }
    // For a run killed after 3 lines, of which 2 found keys and 1 failed, the stored counts are
    // NULL and the subqueries give 3, 2 and 1.
    summary.done = int(row.number(11));
    summary.found = int(row.number(12));
    summary.failed = int(row.number(13));
    return summary;
}

} // namespace

// The text must start with RUN_COLUMNS, since summaryOf reads by position, and must hold one
// placeholder just when id is given: an unbound one is NULL to SQLite, and "id = NULL" matches no
// row.
std::vector<RunSummary> HistoryDatabase::summaries(const char* sql, std::optional<qint64> id) {
    SqliteStatement query(db_, prepared(sql));
    if (id)
        query << *id;
    std::vector<RunSummary> found;
    while (query.next())
        found.push_back(summaryOf(query));
    return found;
}

std::vector<RunSummary> HistoryDatabase::runs() {
    // RUN_COLUMNS is a macro so that the compiler can join it with the clause that follows. The
    // lowest id comes first.
    return summaries(RUN_COLUMNS "ORDER BY id", std::nullopt);
}

std::optional<RunSummary> HistoryDatabase::run(qint64 id) {
    std::vector<RunSummary> found = summaries(RUN_COLUMNS "WHERE id = ?", id);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::vector<LineFinished> HistoryDatabase::lines(qint64 id) {
    std::vector<LineFinished> found;
    // The loop below reads these columns by their position, 0 to 6. A run without lines, or an
    // unknown id, gives an empty list.
    SqliteStatement query(db_,
                          prepared("SELECT line_index, line, url, keys, failure, hits, "
                                   "rendered FROM lines WHERE run_id = ? ORDER BY line_index"));
    query << id;
    while (query.next()) {
        LineFinished line;
        line.pages = -1; // the history does not keep it
        line.index = int(query.number(0));
        line.line = query.text(1);
        line.url = query.text(2);
        line.found = query.list(3);
        line.failure = query.optionalText(4);
        line.hits = keyHitsFrom(query.array(5));
        line.rendered = query.list(6);
        found.push_back(std::move(line));
    }
    return found;
}

// The lists are compared as stored text, so the same lines in another order do not match. Options
// are compared in code instead, because only some of them matter. Rows come newest first: for run
// 9 with finished runs 7 and 4 of the same lists, 4 is the answer if only the options of 7 differ.
std::optional<qint64> HistoryDatabase::previousComparableRun(qint64 run) {
    SqliteStatement query(
        db_, prepared("SELECT earlier.id, earlier.options, later.options FROM runs AS earlier JOIN "
                      "runs AS later ON later.id = ?1 WHERE earlier.id < ?1 AND earlier.urls = "
                      "later.urls AND earlier.keywords = later.keywords AND earlier.outcome = "
                      "'finished' ORDER BY earlier.id DESC"));
    query << run;
    while (query.next())
        if (differingMatchOptions(query.text(1), query.text(2)).isEmpty())
            return query.number(0);
    return std::nullopt;
}

std::optional<qint64> HistoryDatabase::lastFinishedRun() {
    SqliteStatement query(
        db_, prepared("SELECT id FROM runs WHERE outcome = 'finished' ORDER BY id DESC LIMIT 1"));
    if (!query.next())
        return std::nullopt;
    return query.number(0);
}

// Only runs that have ended go: a run without an end whose process is still there (another
// window, a cron job) is being written, and removing it would fail its every next line.
void HistoryDatabase::keepNewest(int count) {
    // The ids are gathered first, and the inner block ends the query before the first removal, so
    // that no row goes while the same table is still being read.
    std::vector<qint64> ended;
    {
        // A running run beyond the newest ones is spared, so more than count may remain: with
        // count 3 and runs 1 to 5, of which 1 still runs, only 2 goes. With count 0 every ended
        // run would go; the recorder calls this only for numbers above 0.
        SqliteStatement older(db_, prepared("SELECT id, ended_ms IS NOT NULL, boot, process FROM "
                                            "runs WHERE id NOT IN (SELECT id FROM runs ORDER BY "
                                            "id DESC LIMIT ?)"));
        older << qint64(count);
        while (older.next())
            if (older.number(1) != 0 || !stillRunning(older.text(2), older.number(3)))
                ended.push_back(older.number(0));
    }
    for (const qint64 id : ended)
        (SqliteStatement(db_, prepared("DELETE FROM runs WHERE id = ?")) << id).run();
}
