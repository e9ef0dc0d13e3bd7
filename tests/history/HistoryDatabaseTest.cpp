/*
 * Checks that HistoryDatabase brings files of two earlier schemas up to date without losing runs,
 * lines or hits, and that keepNewest drops whole runs but spares those still being written. The
 * upgrade test runs an SQL script into a fresh file over a plain SQLite connection, then opens
 * that file through HistoryDatabase and reads everything back. The other tests fill a new history
 * through beginRun, addLine and endRun, and use a second connection to count rows or to change
 * which process a run belongs to.
 */
#include "history/HistoryDatabase.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// The schema the first version of the history wrote, and a run in it.
constexpr const char* FirstVersionFile = R"sql(
CREATE TABLE runs (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, ended_ms INTEGER,
    outcome TEXT, message TEXT, options TEXT NOT NULL, urls TEXT NOT NULL, keywords TEXT NOT NULL,
    version TEXT NOT NULL);
CREATE TABLE lines (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    line_index INTEGER NOT NULL, line TEXT NOT NULL, url TEXT NOT NULL, keys TEXT NOT NULL,
    failed INTEGER NOT NULL, failure TEXT, PRIMARY KEY (run_id, line_index));
CREATE TABLE hits (run_id INTEGER NOT NULL, line_index INTEGER NOT NULL, ordinal INTEGER NOT NULL,
    key TEXT NOT NULL, page TEXT NOT NULL, context TEXT NOT NULL,
    PRIMARY KEY (run_id, line_index, ordinal),
    FOREIGN KEY (run_id, line_index) REFERENCES lines(run_id, line_index) ON DELETE CASCADE);
INSERT INTO runs VALUES (1, 1000, 2000, 'finished', '', '{"limit":5}', '["a","b","c"]', '["x"]',
    '0.9');
INSERT INTO lines VALUES (1, 0, 'a', 'http://a/', '["x"]', 0, NULL);
INSERT INTO lines VALUES (1, 1, 'b', 'http://b/', '[]', 1, 'HTTP 500');
INSERT INTO lines VALUES (1, 2, 'c', 'http://c/', '["y"]', 0, NULL);
INSERT INTO hits VALUES (1, 0, 1, 'x', 'http://a/more', 'more words around x');
INSERT INTO hits VALUES (1, 0, 0, 'x', 'http://a/', 'words around "x"');
INSERT INTO hits VALUES (1, 2, 0, 'y', 'http://c/', 'y');
INSERT INTO runs VALUES (2, 3000, NULL, NULL, NULL, '{}', '["a"]', '["x"]', '0.9');
INSERT INTO lines VALUES (2, 0, 'a', 'http://a/', '[]', 0, NULL);
PRAGMA user_version = 1;
)sql";

// The same runs as the second version wrote them: the runs' counts and writers, lines and hits
// without row ids.
constexpr const char* SecondVersionFile = R"sql(
CREATE TABLE runs (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, ended_ms INTEGER,
    outcome TEXT, message TEXT, options TEXT NOT NULL, urls TEXT NOT NULL, keywords TEXT NOT NULL,
    version TEXT NOT NULL, boot TEXT, process INTEGER, lines_done INTEGER, lines_found INTEGER,
    lines_failed INTEGER);
CREATE TABLE lines (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    line_index INTEGER NOT NULL, line TEXT NOT NULL, url TEXT NOT NULL, keys TEXT NOT NULL,
    failed INTEGER NOT NULL, failure TEXT, PRIMARY KEY (run_id, line_index)) WITHOUT ROWID;
CREATE TABLE hits (run_id INTEGER NOT NULL, line_index INTEGER NOT NULL, ordinal INTEGER NOT NULL,
    key TEXT NOT NULL, page TEXT NOT NULL, context TEXT NOT NULL,
    PRIMARY KEY (run_id, line_index, ordinal),
    FOREIGN KEY (run_id, line_index) REFERENCES lines(run_id, line_index) ON DELETE CASCADE)
    WITHOUT ROWID;
INSERT INTO runs VALUES (1, 1000, 2000, 'finished', '', '{"limit":5}', '["a","b","c"]', '["x"]',
    '0.9', 'boot', 1, 3, 2, 1);
INSERT INTO lines VALUES (1, 0, 'a', 'http://a/', '["x"]', 0, NULL);
INSERT INTO lines VALUES (1, 1, 'b', 'http://b/', '[]', 1, 'HTTP 500');
INSERT INTO lines VALUES (1, 2, 'c', 'http://c/', '["y"]', 0, NULL);
INSERT INTO hits VALUES (1, 0, 1, 'x', 'http://a/more', 'more words around x');
INSERT INTO hits VALUES (1, 0, 0, 'x', 'http://a/', 'words around "x"');
INSERT INTO hits VALUES (1, 2, 0, 'y', 'http://c/', 'y');
INSERT INTO runs VALUES (2, 3000, NULL, NULL, NULL, '{}', '["a"]', '["x"]', '0.9', 'boot', 1, NULL,
    NULL, NULL);
INSERT INTO lines VALUES (2, 0, 'a', 'http://a/', '[]', 0, NULL);
PRAGMA user_version = 2;
)sql";

// Gives the first column of the query's first row, or -1 when there is no row. A statement that
// fails to prepare stays null, stepping it is an error rather than a row, and so it gives -1 too.
// The connection is its own, so it sees only what the history has committed.
int countOf(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// The parameter is the text of a whole SQL script that creates the old file, its user_version
// included.
class OlderFileTest : public testing::TestWithParam<const char*> {};

// Both scripts hold the same two runs, so one set of expectations serves both schemas.
TEST_P(OlderFileTest, IsBroughtUpToDateWithItsHits) {
    // Declared before the database object, so the folder is destroyed after it and the file's
    // place outlives its user.
    QTemporaryDir folder;
    const QString file = folder.filePath("old.sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, GetParam(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before HistoryDatabase opens the file, so the upgrade has no other connection to
        // contend with.
        sqlite3_close(db);
    }
    // Constructing the object is enough to upgrade the file: the version is checked next, with no
    // other call between.
    HistoryDatabase history(file);
    EXPECT_EQ(countOf(file, "PRAGMA user_version"), HistoryDatabase::SchemaVersion);
    const std::vector<RunSummary> runs = history.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ending, RunSummary::Ending::Finished);
    EXPECT_EQ(runs[0].run.urls, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(runs[0].endedMs, 2000);
    EXPECT_EQ((std::array{runs[0].done, runs[0].found, runs[0].failed}), (std::array{3, 2, 1}));
    // A run of the old version without an end can only have been interrupted.
    EXPECT_EQ(runs[1].ending, RunSummary::Ending::Interrupted);
    // Neither script stores a count for this run (the second has NULL), so the 1 comes from its
    // single line.
    EXPECT_EQ(runs[1].done, 1);

    const std::vector<LineFinished> lines = history.lines(1);
    ASSERT_EQ(lines.size(), 3u);
    // The scripts insert ordinal 1 before ordinal 0, so this holds only if hits come back by
    // ordinal and not by insertion. The quotation marks in the first context must survive the move
    // into the JSON array that now holds the hits.
    EXPECT_EQ(lines[0].hits, (std::vector<KeyHit>{{"x", "http://a/", "words around \"x\""},
                                                  {"x", "http://a/more", "more words around x"}}));
    EXPECT_EQ(lines[1].failure, QString("HTTP 500"));
    EXPECT_TRUE(lines[1].hits.empty());
    EXPECT_FALSE(lines[2].failure);
    EXPECT_EQ(lines[2].hits, (std::vector<KeyHit>{{"y", "http://c/", "y"}}));

    // And it takes new runs.
    const qint64 id = history.beginRun({5000, "{}", {"a", "b"}, {"x"}, "1.0"});
    // Ids go on from the two runs already in the file.
    EXPECT_EQ(id, 3);
    // Neither old run has this run's URLs, a and b: run 1 has three and run 2 only one.
    EXPECT_EQ(history.previousComparableRun(id), std::nullopt);
    EXPECT_EQ(history.run(id)->ending, RunSummary::Ending::Running); // this process writes it
}

INSTANTIATE_TEST_SUITE_P(HistoryDatabase, OlderFileTest,
                         testing::Values(FirstVersionFile, SecondVersionFile),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The index follows the order of testing::Values. Test names must be
                             // unique, so a third script needs a name of its own here, or it would
                             // be a second "SecondVersion".
                             return info.index == 0 ? "FirstVersion" : "SecondVersion";
                         });

// keepRuns: the oldest runs go with their lines and hits.
TEST(HistoryDatabase, KeepingTheNewestRunsRemovesTheOthersWhole) {
    QTemporaryDir folder;
    const QString file = folder.filePath("h.sqlite");
    HistoryDatabase history(file);
    // The runs get ids 1, 2 and 3 and share options, URLs and keywords, which makes run 2 the
    // comparable one before run 3.
    for (int i = 0; i < 3; ++i) {
        const qint64 id = history.beginRun({i, "{}", {"a"}, {"x"}, "1.0"});
        LineFinished line;
        line.line = "a";
        line.found = {"x"};
        line.hits = {{"x", "http://a/", "x"}};
        history.addLine(id, line);
        // Each run is ended, since a run still in progress would not be removed by keepNewest.
        history.endRun(id, {}, i + 1);
    }
    EXPECT_EQ(history.previousComparableRun(3), 2);
    history.keepNewest(2);
    std::vector<qint64> kept;
    for (const RunSummary& run : history.runs())
        kept.push_back(run.id);
    EXPECT_EQ(kept, (std::vector<qint64>{2, 3}));
    // Each run wrote one line, so a line left behind by run 1 would make this 3.
    EXPECT_EQ(countOf(file, "SELECT count(*) FROM lines"), 2);
    // Hits are a JSON array in their line's row; one hit in each of the two remaining lines adds
    // up to 2.
    EXPECT_EQ(countOf(file, "SELECT sum(json_array_length(hits)) FROM lines"), 2);
}

// keepRuns never removes a run another process is still writing: only runs that ended, or whose
// process is gone.
TEST(HistoryDatabase, KeepingTheNewestRunsLeavesRunsInProgressElsewhere) {
    QTemporaryDir folder;
    const QString file = folder.filePath("h.sqlite");
    HistoryDatabase history(file);
    QProcess writer; // another process, writing its run meanwhile
    writer.start("sleep", {"30"});
    // The process id used below exists only once the process has started.
    ASSERT_TRUE(writer.waitForStarted());
    const qint64 elsewhere = history.beginRun({1, "{}", {"a"}, {"x"}, "1.0"});
    const qint64 ended = history.beginRun({2, "{}", {"a"}, {"x"}, "1.0"});
    history.endRun(ended, {}, 3);
    // Never ended, so only the state of its writing process can tell whether it is still in
    // progress.
    const qint64 interrupted = history.beginRun({4, "{}", {"a"}, {"x"}, "1.0"});
    const qint64 newest = history.beginRun({5, "{}", {"a"}, {"x"}, "1.0"});
    history.endRun(newest, {}, 6);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // beginRun was called here for all four runs, so the two unended ones are given other writers
    // by hand: the live sleep process for one, and 0, standing for a process that is gone, for the
    // other.
    const QByteArray reassign = QString("UPDATE runs SET process = %1 WHERE id = %2; UPDATE runs "
                                        "SET process = 0 WHERE id = %3")
                                    .arg(writer.processId())
                                    .arg(elsewhere)
                                    .arg(interrupted)
                                    .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, reassign.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    history.keepNewest(1);
    std::vector<qint64> kept;
    for (const RunSummary& run : history.runs())
        kept.push_back(run.id);
    // Two runs remain though one was asked for: the newest fills the limit, and the oldest stays
    // because its writer is alive. The ended run and the interrupted one between them go.
    EXPECT_EQ(kept, (std::vector<qint64>{elsewhere, newest}));
    // The process has to live until keepNewest has run, so it is stopped only here.
    writer.kill();
    writer.waitForFinished();
}

} // namespace
