/*
 * Starts the command-line program as a child process against loopback HTTP servers and checks the
 * SQLite history that its runs leave behind. The fixture writes a list of URLs and a list of keys
 * into a temporary folder. The tests pass them to the program and then look at the result from two
 * sides: directly with SQL, and through the program's own history and changes commands. Some tests
 * also hold locks on the history file, damage it, make it read-only or send signals to the run, to
 * see that the run's output does not suffer. Test files are closed before a child reads them, and
 * locks are released before the test waits for a run that needs them.
 */
#include "history/HistoryDatabase.h"
#include "support/LoopbackServer.h"
#include "support/OnTerminal.h"
#include "text/CodePage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// What a finished child process left behind. runCli fills it by position, so the order of the
// members matters.
struct CliOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends, for 60 seconds at most. A timeout is recorded as a non-fatal
// failure and the outcome is still returned, so the caller's own checks run as well. SITEKEYS_CLI
// has to be a string literal, because QStringLiteral builds its data at compile time.
CliOutcome runCli(const QStringList& arguments) {
    QProcess process;
    process.setProgram(QStringLiteral(SITEKEYS_CLI));
    process.setArguments(arguments);
    process.start();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The rows a query gives, each row's columns joined by "|" (NULL as "null").
QStringList rowsOf(const QString& file, const QString& sql) {
    // Stays null if SQLite cannot even allocate a handle, and closing a null handle does nothing.
    sqlite3* db = nullptr;
    QStringList rows;
    // Opened read-only and without the create flag, so a query on a file that does not exist gives
    // no rows and does not leave an empty database behind.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // A query that SQLite rejects gives an empty list, just like one without rows, so a
        // comparison with a non-empty list fails in both cases.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                // The type is asked before the text because SQLite returns a null pointer for
                // NULL, which would turn into an empty string and look like empty text. A row of
                // 1, NULL and 'a' becomes "1|null|a".
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    columns << (sqlite3_column_type(statement, c) == SQLITE_NULL
                                    ? QStringLiteral("null")
                                    : QString::fromUtf8(reinterpret_cast<const char*>(
                                          sqlite3_column_text(statement, c))));
                rows << columns.join(u'|');
            }
        }
        // Has to come before the close: a connection with a live statement refuses to close.
        // Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // Also needed after a failed open, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return rows;
}

// Gives an empty array for a file that cannot be opened, which lets a caller poll an output file
// before the program has created it.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The runs `sitekeys-cli history -f jsonl` lists.
std::vector<QJsonObject> listedRuns(const QString& history) {
    const CliOutcome listing = runCli({"history", "-f", "jsonl", "--history", history});
    EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    std::vector<QJsonObject> runs;
    // The output ends in a newline, so the split gives an empty last piece. Skipping it also makes
    // an empty listing give no runs.
    for (const QByteArray& record : listing.out.split('\n'))
        if (!record.isEmpty())
            runs.push_back(QJsonDocument::fromJson(record).object());
    return runs;
}

// Takes the last entry, relying on the listing going from the oldest run to the newest. The id
// comes back as text, ready to be a command argument, and is empty when there are no runs.
QString lastRunId(const QString& history) {
    const std::vector<QJsonObject> runs = listedRuns(history);
    return runs.empty() ? QString() : QString::number(runs.back().value("id").toInteger());
}

// Gives each test a fresh folder, server and pair of lists, so histories never carry over between
// tests. The folder is declared before the server and the paths after both, because the
// constructor writes into the folder and needs the server's origin.
class HistoryTest : public testing::Test {
protected:
    QTemporaryDir folder;
    LoopbackServer server{[](const RecordedRequest& request) {
        ScriptedResponse answer;
        // One path fails with a 500 whose status line has no reason phrase; the others give a page
        // that contains both keys.
        answer.bytes = request.target == "/bare"
                           ? QByteArray("HTTP/1.1 500 \r\nContent-Length: 0\r\n\r\n")
                           : "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n<p>alpha and beta</p>";
        return answer;
    }};
    QString urlsFile;
    QString keysFile;

    HistoryTest() {
        // Four lines, the second of them blank. The tests count that blank line too: it is kept as
        // a line that neither failed nor found a key. The paths /a and /A differ only in case and
        // must stay two separate lines.
        urlsFile = write("urls.txt", (server.origin() + "/a\n\n" + server.origin() + "/bare\n" +
                                      server.origin() + "/A\n")
                                         .toUtf8());
        keysFile = write("keys.txt", "alpha\nbeta\n");
    }
    // Replaces a file of the same name. The local QFile is closed on return, so the bytes are on
    // disk before a child process gets the path.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
};

// A run's lines, their keys, failures and hits are kept as its records give them, at one site and
// at several at once.
TEST_F(HistoryTest, ARunIsKeptAsItsRecordsSay) {
    // Both rounds write into this one file, so the second adds its run beside the first.
    const QString history = folder.filePath("history.sqlite");
    for (const char* parallel : {"1", "8"}) {
        SCOPED_TRACE(parallel);
        const CliOutcome run = runCli({"-q", "-f", "jsonl", "--parallel", parallel, "--history",
                                       history, "-k", keysFile, urlsFile});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The exit code is not enough here: a run that cannot keep its history still exits with 0
        // and reports the trouble only on the error stream.
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        // Picks the run that this round has just added, as the earlier round's run is in the same
        // table.
        const QString last = "(SELECT max(id) FROM runs)";
        QStringList expectedLines;
        QStringList expectedHits;
        // Counts the records in the order written and is compared with line_index, so with eight
        // sites at once the records must still come out in list order.
        int index = 0;
        for (const QByteArray& record : run.out.trimmed().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(record).object();
            const QJsonArray keys = object.value("keys").toArray();
            // Builds the text that rowsOf gives for the same line. Keys are compared as compact
            // JSON, and a record without an error stands for failed 0 and a NULL failure. The
            // /bare line is third in the list, so its text starts with 2 and has a 1 in the failed
            // column.
            expectedLines << QStringList{QString::number(index),
                                         object.value("line").toString(),
                                         object.value("url").toString(),
                                         QString::fromUtf8(
                                             QJsonDocument(keys).toJson(QJsonDocument::Compact)),
                                         object.contains("error") ? "1" : "0",
                                         object.contains("error") ? object.value("error").toString()
                                                                  : QStringLiteral("null")}
                                 .join('|');
            // Flattens the hits of one record into a row each, in the order of the record, under
            // the index of their line.
            for (const QJsonValue hit : object.value("hits").toArray())
                expectedHits << QStringList{QString::number(index),
                                            hit.toObject().value("key").toString(),
                                            hit.toObject().value("page").toString(),
                                            hit.toObject().value("context").toString()}
                                    .join('|');
            ++index;
        }
        EXPECT_EQ(rowsOf(history, "SELECT line_index, line, url, keys, failed, failure FROM "
                                  "lines WHERE run_id = " +
                                      last + " ORDER BY line_index"),
                  expectedLines);
        // Two different things are called key here: hit.value ->> 'key' is the key that was found,
        // while hit.key is the position in the array that json_each reports. Sorting by the
        // position keeps the order of the record.
        EXPECT_EQ(rowsOf(history, "SELECT line_index, hit.value ->> 'key', hit.value ->> 'page', "
                                  "hit.value ->> 'context' FROM lines, json_each(lines.hits) AS "
                                  "hit WHERE run_id = " +
                                      last + " ORDER BY line_index, hit.key"),
                  expectedHits);
        // The times are only compared with each other, so the row is predictable. For the second
        // round it is "finished|1|8|4|" and the keys, where 4 counts the blank line of the list
        // too.
        const QStringList runs = rowsOf(
            history, "SELECT outcome, ended_ms >= started_ms, json_extract(options, '$.parallel'), "
                     "json_array_length(urls), keywords FROM runs WHERE id = " +
                         last);
        EXPECT_EQ(runs, QStringList{"finished|1|" + QString(parallel) + "|4|[\"alpha\",\"beta\"]"});
    }
    EXPECT_EQ(rowsOf(history, "SELECT count(*) FROM runs"), QStringList{"2"});
    // Turned off, nothing is kept.
    ASSERT_EQ(
        runCli({"-q", "--no-history", "--history", history, "-k", keysFile, urlsFile}).exitCode, 0);
    // Still two although --history named the file, so --no-history wins over it.
    EXPECT_EQ(rowsOf(history, "SELECT count(*) FROM runs"), QStringList{"2"});
}

// A run killed mid-way keeps in the history every line it finished but the one in flight, and no
// end; one stopped by
// Ctrl+C keeps them too, and its end says so.
class HistoryEndingTest : public HistoryTest, public testing::WithParamInterface<int> {};

// The parameter is the signal to send. The run is interrupted once it has written some records,
// and then its output file, the history tables and the listing are compared with each other.
TEST_P(HistoryEndingTest, AnInterruptedRunKeepsEveryFinishedLine) {
    // Twenty pages of 200 ms each take about four seconds when visited one after another, so a
    // signal sent after the fifth record arrives well before the end.
    LoopbackServer slow([](const RecordedRequest& request) {
        QThread::msleep(200);
        return ScriptedResponse::ok("<p>alpha " + request.target + "</p>");
    });
    QStringList urls;
    for (int i = 0; i < 20; ++i)
        urls << slow.origin() + "/page" + QString::number(i);
    const QString list = write("slow.txt", urls.join('\n').toUtf8());
    const QString history = folder.filePath("killed.sqlite");
    const QString output = folder.filePath("out.jsonl");
    QProcess process;
    process.setProgram(QStringLiteral(SITEKEYS_CLI));
    process.setArguments(
        {"-q", "-f", "jsonl", "-o", output, "--history", history, "-k", keysFile, list});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // jsonl has no header, so each newline is one finished record. If the 30 seconds run out
    // first, the check for five records below fails.
    while (contentOf(output).count('\n') < 5 && clock.elapsed() < 30000)
        QThread::msleep(20);
    const int signal = GetParam();
    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(30000));
    // Counted again after the process has ended, because more records may have been written
    // between the last poll and the signal.
    const int written = int(contentOf(output).count('\n'));
    ASSERT_GE(written, 5);
    const QStringList kept = rowsOf(history, "SELECT count(*) FROM lines");
    // Guards the front() calls below: the list is empty if the history could not be read at all.
    ASSERT_EQ(kept.size(), 1);
    // The history takes a finished line once the front end is free again: only the line in flight
    // may be missing.
    EXPECT_GE(kept.front().toInt(), written - 1) << "every line written out is in the history";
    // SIGKILL cannot be caught, so the process has no chance to write an end and both columns stay
    // NULL. SIGINT lets it record that it was stopped, and when.
    if (signal == SIGKILL)
        EXPECT_EQ(rowsOf(history, "SELECT outcome, ended_ms FROM runs"), QStringList{"null|null"});
    else
        EXPECT_EQ(rowsOf(history, "SELECT outcome, ended_ms >= started_ms FROM runs"),
                  QStringList{"stopped|1"});
    const std::vector<QJsonObject> listed = listedRuns(history);
    ASSERT_EQ(listed.size(), 1u);
    // The database holds no outcome for the killed run; the word "interrupted" appears only in the
    // listing.
    EXPECT_EQ(listed[0].value("outcome").toString(), signal == SIGKILL ? "interrupted" : "stopped");
    EXPECT_EQ(listed[0].value("done").toInt(), kept.front().toInt());
}

INSTANTIATE_TEST_SUITE_P(KilledOrStopped, HistoryEndingTest, testing::Values(SIGKILL, SIGINT));

// A history file that cannot take the run is told once, left as it is, and the run's output is
// complete.
TEST_F(HistoryTest, AFileThatCannotTakeTheRunIsToldAndLeftAlone) {
    // The reference output, made without a history. Each run below with an unusable history file
    // must print exactly the same.
    const CliOutcome plain = runCli({"-q", "--no-history", "-k", keysFile, urlsFile});
    ASSERT_EQ(plain.exitCode, 0);

    // A full page of plain text, without the header that a SQLite file starts with.
    const QString corrupt = write("corrupt.sqlite", QByteArray(4096, 'x'));
    // Runs the statements on a new file in the test's folder and returns its path. The connection
    // is closed first, so nothing holds the file when the program opens it.
    const auto made = [this](const char* name, const char* sql) {
        const QString file = folder.filePath(name);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return file;
    };
    // The schema version is kept in user_version. 99 lies above 3, the number used below for a
    // file of this version.
    const QString newer =
        made("newer.sqlite", "CREATE TABLE runs (id INTEGER); PRAGMA user_version = 99");
    // Its user_version stays at 0, as in a brand-new database, so the number alone does not show
    // that the file belongs to something else.
    const QString foreign =
        made("foreign.sqlite", "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('a')");
    // Of this version, its runs without their options.
    const QString lacking = made(
        "lacking.sqlite",
        "CREATE TABLE runs (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, ended_ms INTEGER,"
        " outcome TEXT, message TEXT, urls TEXT NOT NULL, keywords TEXT NOT NULL, version TEXT NOT "
        "NULL, boot TEXT, process INTEGER, lines_done INTEGER, lines_found INTEGER, lines_failed "
        "INTEGER); CREATE TABLE lines (run_id INTEGER, line_index INTEGER, line TEXT, url TEXT, "
        "keys TEXT, failed INTEGER, failure TEXT, hits TEXT); PRAGMA user_version = 3");
    // Of the first version, its lines without their failures: the steps up to date fail midway.
    const QString brokenOld = made(
        "broken-old.sqlite",
        "CREATE TABLE runs (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, ended_ms INTEGER,"
        " outcome TEXT, message TEXT, options TEXT NOT NULL, urls TEXT NOT NULL, keywords TEXT NOT "
        "NULL, version TEXT NOT NULL); CREATE TABLE lines (run_id INTEGER, line_index INTEGER, line"
        " TEXT, url TEXT, keys TEXT, failed INTEGER); CREATE TABLE hits (run_id INTEGER, line_index"
        " INTEGER, ordinal INTEGER, key TEXT, page TEXT, context TEXT); PRAGMA user_version = 1");
    // Of the first version, damaged in a table the steps up to date would not read.
    const QString damaged = made(
        "damaged.sqlite",
        "CREATE TABLE runs (id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL, ended_ms INTEGER,"
        " outcome TEXT, message TEXT, options TEXT NOT NULL, urls TEXT NOT NULL, keywords TEXT NOT "
        "NULL, version TEXT NOT NULL); CREATE TABLE lines (run_id INTEGER, line_index INTEGER, line"
        " TEXT, url TEXT, keys TEXT, failed INTEGER, failure TEXT); CREATE TABLE hits (run_id "
        "INTEGER, line_index INTEGER, ordinal INTEGER, key TEXT, page TEXT, context TEXT); CREATE "
        "TABLE notes (text TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 100) INSERT INTO notes SELECT printf('%500s', i) FROM n; PRAGMA user_version = "
        "1");
    {
        QFile file(damaged);
        // ReadWrite keeps the existing content, while WriteOnly alone would empty the file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Goes 8 bytes into the last page, past the header of a leaf page. The page still looks
        // like part of a table, but the cell pointers behind the header become garbage.
        ASSERT_TRUE(file.seek(file.size() - 4096 + 8));
        file.write(QByteArray(200, '\xAB'));
    }
    // Of this version, a page of its lines zeroed.
    const QString zeroed = folder.filePath("zeroed.sqlite");
    {
        // Writes a proper history through the class itself. The block ends the object's life
        // before the file is altered from outside.
        HistoryDatabase database(zeroed);
        const qint64 id = database.beginRun({1, "{}", {}, {"x"}, "1.0"});
        // 300 lines with 200 characters of context each make over 60000 bytes, so the lines spread
        // over many pages and the file is long enough for the page chosen below.
        for (int i = 0; i < 300; ++i) {
            LineFinished line;
            line.index = i;
            line.line = QString("http://site%1.test/").arg(i);
            line.url = line.line;
            line.found = {"x"};
            line.hits = {{"x", line.url, QString(200, u'x')}};
            database.addLine(id, line);
        }
        database.endRun(id, {}, 2);
    }
    // All of it in the file itself, not in the log the last writer leaves beside it.
    QFile::remove(zeroed + "-wal");
    // This is the shared-memory index of that log and has no use without it.
    QFile::remove(zeroed + "-shm");
    {
        QFile file(zeroed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Makes sure that the twelfth page, bytes 45056 to 49151, lies inside the file, so that
        // the write replaces a page and does not merely extend the file.
        ASSERT_GT(file.size(), 12 * 4096);
        ASSERT_TRUE(file.seek(11 * 4096));
        file.write(QByteArray(4096, '\0'));
    }
    // A normal run creates this history first, so the lock is the only thing wrong with it.
    const QString locked = folder.filePath("locked.sqlite");
    ASSERT_EQ(runCli({"-q", "--history", locked, "-k", keysFile, urlsFile}).exitCode, 0);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(locked.toUtf8().constData(), &holder), SQLITE_OK);
    // Takes the write lock at once and not at the first write. It is held through the whole loop
    // and released by the rollback after it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Each file is paired with a piece of the reason that must be reported. The English pieces are
    // SQLite's own messages, the Russian ones are the program's.
    const struct {
        QString file;
        const char* why;
    } cases[] = {{corrupt, "not a database"},
                 {newer, "новее этой программы"},
                 {locked, "locked"},
                 {foreign, "не является файлом истории"},
                 {lacking, "no such column: options"},
                 {brokenOld, "no such column: failure"},
                 {damaged, "повреждён"},
                 {zeroed, "повреждён"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Read right before the run, so the comparison at the end of the round covers this run
        // alone.
        const QByteArray before = contentOf(c.file);
        const CliOutcome run = runCli({"-q", "--history", c.file, "-k", keysFile, urlsFile});
        // Trouble with the history does not count as a failure of the run.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, plain.out);
        const QString err = QString::fromUtf8(run.err);
        // Exactly one message per run, although the run has several lines to keep.
        EXPECT_EQ(err.count("Не удалось записать историю в файл " + c.file), 1)
            << run.err.toStdString();
        EXPECT_TRUE(err.contains(c.why)) << run.err.toStdString();
        EXPECT_EQ(contentOf(c.file), before);
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// The run does not wait for the history: while another connection writes to the file, the run
// visits its sites (within the busy time-out that the file's own writer waits for), and once the
// file is free again the run lands in it whole.
TEST_F(HistoryTest, ARunGoesOnWhileTheHistoryFileIsBusy) {
    const QString history = folder.filePath("busy.sqlite");
    // Creates the file and its tables, so the run under test needs only the write lock.
    ASSERT_EQ(runCli({"-q", "--history", history, "-k", keysFile, urlsFile}).exitCode, 0);
    // The first run has already visited this server, so only requests beyond this number belong to
    // the second.
    const std::size_t requestsBefore = server.requests().size();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(history.toUtf8().constData(), &holder), SQLITE_OK);
    // Blocks other writers while readers may still open the file.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    QProcess run;
    run.start(SITEKEYS_CLI, {"-q", "--history", history, "-k", keysFile, urlsFile});
    QElapsedTimer waited;
    waited.start();
    // Ends at the first new request or after 4 seconds. The lock is still held at that point, so a
    // new request shows that the run did not wait for the file before visiting its sites.
    while (server.requests().size() == requestsBefore && waited.elapsed() < 4000)
        QThread::msleep(10);
    EXPECT_GT(server.requests().size(), requestsBefore) << "the run waited for the history file";
    // Must come before the wait for the end of the run, which can write its lines only once the
    // lock is gone.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    // An empty error stream shows that the run did not give up on the history while the file was
    // locked.
    EXPECT_TRUE(run.readAllStandardError().isEmpty());
    // One row per run, in the order of the ids. A run without lines would drop out of the join and
    // so fail the comparison.
    EXPECT_EQ(rowsOf(history, "SELECT outcome, count(line_index) FROM runs JOIN lines ON "
                              "run_id = id GROUP BY id"),
              (QStringList{"finished|4", "finished|4"}));
}

// A history file the user may not write to: told once, left as it is, the run complete. Run as
// an unprivileged user where the tests run as root, for whom no file is read-only.
TEST_F(HistoryTest, AReadOnlyFileIsToldAndLeftAlone) {
    const QString history = folder.filePath("readonly.sqlite");
    ASSERT_EQ(runCli({"-q", "--history", history, "-k", keysFile, urlsFile}).exitCode, 0);
    const QByteArray before = contentOf(history);
    // A temporary folder is open to its owner only. The other user has to be able to enter it and
    // write in it, so that the mode of the history file is the only obstacle left.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
    for (const QString& file : {urlsFile, keysFile})
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QFile::setPermissions(history, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited values belong to the account that runs the tests, which the other user may
    // have no access to.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        environment.insert(name, folder.path());
    process.setProcessEnvironment(environment);
    // Only root needs this, as the file mode does not hold root back. For another user the mode
    // set above is enough.
    if (::geteuid() == 0)
        process.setChildProcessModifier([] {
            // Runs in the child between fork and exec. The group is changed first, because after
            // setuid the process no longer has the right to do it. If either call fails the child
            // ends with _exit, which skips the exit handlers inherited from the test program.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    // A copy of the program in the test's folder, which that user can reach wherever the checkout
    // lives.
    const QString program = folder.filePath("sitekeys-cli");
    ASSERT_TRUE(QFile::copy(SITEKEYS_CLI, program));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadOther | QFileDevice::ExeOther);
    process.start(program, {"-q", "--history", history, "-k", keysFile, urlsFile});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(process.readAllStandardOutput().count('\n'), 5) << "the header and four records";
    EXPECT_EQ(err.count("Не удалось записать историю в файл " + history), 1) << err.toStdString();
    // The word comes from SQLite's own message, so the refused write is the reason given.
    EXPECT_TRUE(err.contains("readonly")) << err.toStdString();
    EXPECT_EQ(contentOf(history), before);
}

} // namespace

namespace {

// `history show` gives a run's records byte for byte as the run wrote them, in each format, at
// one site and at several at once, a later part of a sharded list without its header; the list of
// runs says how each went.
TEST_F(HistoryTest, AKeptRunShowsItsRecordsByteForByte) {
    // The five runs share this file and get the ids 1 to 5 in the order of the cases.
    const QString history = folder.filePath("shown.sqlite");
    struct Case {
        const char* format;
        const char* parallel;
        const char* shard;
    };
    for (const Case& c :
         {Case{"csv", "1", "1/1"}, Case{"jsonl", "8", "1/1"}, Case{"excel", "1", "1/1"},
          Case{"hits", "8", "1/1"}, Case{"csv", "8", "2/3"}}) {
        SCOPED_TRACE(std::string(c.format) + " " + c.parallel + " " + c.shard);
        // Named after the format, so the second csv case replaces the file of the first. That does
        // no harm, as each file is compared within its own round. out.jsonl is written once and is
        // used again after the loop.
        const QString output = folder.filePath(QString("out.") + c.format);
        const CliOutcome run =
            runCli({"-q", "-f", c.format, "--parallel", c.parallel, "--shard", c.shard, "-o",
                    output, "--history", history, "-k", keysFile, urlsFile});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString id = lastRunId(history);
        const CliOutcome shown = runCli({"history", "show", id, "--history", history});
        EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_EQ(shown.out, contentOf(output));
    }
    // Another format than the run's own.
    const CliOutcome asJsonl =
        runCli({"history", "show", "1", "-f", "jsonl", "--history", history});
    // Run 1 wrote csv and out.jsonl comes from run 2, over the same lists. The records kept for a
    // csv run must therefore hold enough to give the jsonl of another run exactly.
    EXPECT_EQ(asJsonl.out, contentOf(folder.filePath("out.jsonl")));

    const std::vector<QJsonObject> runs = listedRuns(history);
    ASSERT_EQ(runs.size(), 5u);
    const QJsonObject& first = runs.front();
    EXPECT_EQ(first.value("id").toInt(), 1);
    EXPECT_EQ(first.value("outcome").toString(), "finished");
    // Of the four lines /a and /A have keys and /bare failed. The blank line is done as well but
    // counts as neither found nor failed.
    EXPECT_EQ(first.value("lines").toInt(), 4);
    EXPECT_EQ(first.value("done").toInt(), 4);
    EXPECT_EQ(first.value("found").toInt(), 2);
    EXPECT_EQ(first.value("failed").toInt(), 1);
    // Compared as text, which works because ISO dates written in the same form sort by time.
    EXPECT_LE(first.value("started").toString(), first.value("ended").toString());
    EXPECT_TRUE(QDateTime::fromString(first.value("started").toString(), Qt::ISODate).isValid());

    // A run that is not there, and a wrong call.
    const CliOutcome missing = runCli({"history", "show", "99", "--history", history});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(missing.err).contains("нет запуска 99"));
    // Three wrong calls: an id that is not a number, changes with only one run named, and the list
    // of runs in a format that only a run's records can have.
    EXPECT_EQ(runCli({"history", "show", "x", "--history", history}).exitCode, 2);
    EXPECT_EQ(runCli({"changes", "1", "--history", history}).exitCode, 2);
    EXPECT_EQ(runCli({"history", "-f", "excel", "--history", history}).exitCode, 2);
}

// What changed between two runs, per URL line: keys that appeared and disappeared, lines that
// started or stopped failing, pages where a key is no longer found, a line new to the list.
TEST_F(HistoryTest, ChangesBetweenTwoRunsAreListedPerLine) {
    // The test thread is blocked in runCli while pages are served, so the handler runs on another
    // thread and the value has to be atomic.
    std::atomic<int> phase{0};
    LoopbackServer changing([&phase](const RecordedRequest& request) {
        const bool later = phase.load() == 1;
        const QByteArray path = request.target;
        // Two opposite cases: /c fails only in the second run, /d only in the first.
        if ((path == "/c" && later) || (path == "/d" && !later))
            return ScriptedResponse::status(500, "Internal Server Error");
        if (path == "/a")
            return ScriptedResponse::ok(later ? "<p>alpha beta</p>" : "<p>alpha</p>");
        if (path == "/b")
            return ScriptedResponse::ok(later ? "<p>beta</p>" : "<p>alpha beta</p>");
        // The key alpha moves from the linked page /e2 to /e itself. The line keeps its key, but
        // one page where it was found loses it.
        if (path == "/e")
            return ScriptedResponse::ok(later ? "<p>alpha</p><a href=\"/e2\">2</a>"
                                              : "<p>x</p><a href=\"/e2\">2</a>");
        if (path == "/e2")
            return ScriptedResponse::ok(later ? "<p>y</p>" : "<p>alpha</p>");
        return ScriptedResponse::ok("<p>alpha</p>");
    });
    const QString o = changing.origin();
    // The last line never changes and must not show up among the changes.
    QStringList list{o + "/a", o + "/b", o + "/c", o + "/d", o + "/e", o + "/same"};
    const QString before = write("before.txt", list.join('\n').toUtf8());
    // Inserted second, so the lines after it move by one place. The runs must be matched by the
    // line itself, not by its position.
    list.insert(1, o + "/new");
    const QString now = write("now.txt", list.join('\n').toUtf8());
    const QString history = folder.filePath("changes.sqlite");
    // A failed ASSERT leaves only this lambda, not the test, and compiles only because the lambda
    // returns nothing.
    const auto scan = [&](const QString& urls) {
        ASSERT_EQ(runCli({"-q", "--history", history, "-k", keysFile, urls}).exitCode, 0);
    };
    scan(before);
    // Switched while no run is going on, so each run sees one consistent set of pages.
    phase = 1;
    scan(now);

    const CliOutcome changes = runCli({"changes", "1", "2", "-f", "jsonl", "--history", history});
    ASSERT_EQ(changes.exitCode, 0) << changes.err.toStdString();
    QStringList described;
    for (const QByteArray& record : changes.out.trimmed().split('\n')) {
        const QJsonObject c = QJsonDocument::fromJson(record).object();
        QStringList lost;
        for (const QJsonValue hit : c.value("pagesLost").toArray())
            lost << hit.toObject().value("key").toString() + "@" +
                        QUrl(hit.toObject().value("page").toString()).path();
        // Boils a record down to path, listing, keys gained, keys lost, state before, state now
        // and pages lost. URLs are cut to their paths to keep the server's origin out of the
        // expected text. Without lost pages the text ends in a space.
        described << QStringList{QUrl(c.value("line").toString()).path(),
                                 c.value("listed").toString(),
                                 "+" + c.value("appeared").toVariant().toStringList().join(','),
                                 "-" + c.value("disappeared").toVariant().toStringList().join(','),
                                 c.value("failedBefore").toBool() ? "failed" : "ok",
                                 c.value("failedNow").toBool() ? "failed" : "ok",
                                 lost.join(',')}
                         .join(' ');
    }
    // On /b the second run finds only beta, which gives "-alpha" and the lost page "alpha@/b". A
    // line that starts to fail, like /c, loses its keys and pages as well. /e has no change of
    // keys, only a lost page, and /same is absent.
    EXPECT_EQ(described,
              (QStringList{"/a both +beta - ok ok ", "/new added +alpha - ok ok ",
                           "/b both + -alpha ok ok alpha@/b", "/c both + -alpha ok failed alpha@/c",
                           "/d both +alpha - failed ok ", "/e both + - ok ok alpha@/e2"}));

    // By default the last finished run against the one before it over the same lists with the
    // same options, older first: a run with word forms between them is passed over, and what is
    // said is what `changes 2 4` says, which is not nothing.
    phase = 0;
    // This becomes run 3. It uses the same list as runs 2 and 4 but other options, so the default
    // comparison has to skip it.
    ASSERT_EQ(runCli({"-q", "--history", history, "--word-forms", "-k", keysFile, now}).exitCode,
              0);
    // Run 4 sees the pages of the first phase again, while run 2 saw the second, so there are
    // differences between the two to report.
    scan(now);
    const CliOutcome byDefault = runCli({"changes", "--history", history});
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err.toStdString();
    const CliOutcome named = runCli({"changes", "2", "4", "--history", history});
    EXPECT_EQ(byDefault.out, named.out);
    // A single line end would be the header alone, and two empty comparisons would be equal too.
    EXPECT_GT(named.out.count("\r\n"), 1) << named.out.toStdString();
    EXPECT_TRUE(named.out.contains(",2,4\r\n")) << "the runs compared named";
    // Swapping the ids changes the result, so named runs are compared in the order given.
    EXPECT_NE(runCli({"changes", "4", "2", "--history", history}).out, named.out);
    // Runs of other options are compared when named, and it is said.
    const CliOutcome options = runCli({"changes", "3", "4", "--history", history});
    EXPECT_TRUE(QString::fromUtf8(options.err).contains("Другие параметры: словоформы"))
        << options.err.toStdString();
    // With no earlier run over the list there is nothing to compare.
    const CliOutcome alone = runCli({"changes", "--history", folder.filePath("none.sqlite")});
    // Nothing to compare ends with 1, unlike a wrong call, which ends with 2.
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(alone.err).contains("нет двух законченных запусков"));
}

// The merged jsonl of a sharded run joins the history as one run, whose records are the file's;
// a file that is not such records adds nothing.
TEST_F(HistoryTest, AClusterRunsRecordsAreImportedAsOneRun) {
    QByteArray merged;
    // The parts are joined in the order of the list. jsonl has no header, so the joined text is a
    // plain sequence of records.
    for (const char* shard : {"1/3", "2/3", "3/3"})
        merged += runCli({"-q", "--no-history", "-f", "jsonl", "--shard", shard, "-k", keysFile,
                          urlsFile})
                      .out;
    const QString file = write("merged.jsonl", merged);
    const QString history = folder.filePath("imported.sqlite");
    const CliOutcome imported =
        runCli({"history", "import", file, "-k", keysFile, "--history", history});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The import prints the id of the run it has created, here the first in a new file.
    EXPECT_EQ(imported.out, "1\n");
    EXPECT_EQ(runCli({"history", "show", "1", "--history", history}).out, merged);
    const std::vector<QJsonObject> runs = listedRuns(history);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].value("outcome").toString(), "finished");
    EXPECT_EQ(runs[0].value("lines").toInt(), 4);
    // The counts have to come from the records themselves, as an import visits no sites.
    EXPECT_EQ(runs[0].value("failed").toInt(), 1);

    // The merged text has four records, so the faulty one, whose line is a number and not text, is
    // the fifth line that the message names.
    const QString broken = write("broken.jsonl", merged + "{\"line\": 1}\n");
    const CliOutcome refused = runCli({"history", "import", broken, "--history", history});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(refused.err).contains("строка 5 файла")) << refused.err.data();
    // The four good records before the faulty one must not stay behind as a second run.
    EXPECT_EQ(listedRuns(history).size(), 1u);
}

// A scheduled run and another writing into one history at the same time both land whole.
TEST_F(HistoryTest, TwoRunsWritingAtOnceBothLand) {
    // With 30 ms for each of 30 pages the runs last long enough to overlap and compete for the
    // write lock.
    LoopbackServer slow([](const RecordedRequest& request) {
        QThread::msleep(30);
        return ScriptedResponse::ok("<p>alpha " + request.target + "</p>");
    });
    QStringList urls;
    for (int i = 0; i < 30; ++i)
        urls << slow.origin() + "/page" + QString::number(i);
    const QString list = write("both.txt", urls.join('\n').toUtf8());
    const QString history = folder.filePath("shared.sqlite");
    // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const char* parallel : {"1", "4"}) {
        auto process = std::make_unique<QProcess>();
        process->start(SITEKEYS_CLI,
                       {"-q", "--parallel", parallel, "--history", history, "-k", keysFile, list});
        runs.push_back(std::move(process));
    }
    // Waiting starts only after both processes have been started; waiting inside the first loop
    // would run them one after the other.
    for (const auto& process : runs) {
        ASSERT_TRUE(process->waitForFinished(60000));
        const QByteArray err = process->readAllStandardError();
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    // Each run must have its own 30 lines, with none lost to the other writer.
    EXPECT_EQ(rowsOf(history, "SELECT outcome, count(line_index) FROM runs JOIN lines ON "
                              "run_id = id GROUP BY id"),
              (QStringList{"finished|30", "finished|30"}));
}

} // namespace

namespace {

// A run of the window keeps its records for a spreadsheet in Windows-1251; shown on a terminal
// without -f they are csv in UTF-8, piped they are the run's own bytes.
TEST(HistoryShowTest, OnATerminalAWindowRunIsShownAsCsv) {
    QTemporaryDir folder;
    const QString history = folder.filePath("window.sqlite");
    {
        // The block closes the database before the program opens the same file.
        HistoryDatabase database(history);
        // The options name the format that the run was written in, which show goes back to when it
        // is given no -f.
        const qint64 id = database.beginRun(
            {1000, R"({"format":"excel","header":true})", {"сайт.рф"}, {"ключ"}, "1.0"});
        LineFinished line;
        line.line = "сайт.рф";
        line.url = "http://сайт.рф";
        line.found = {"ключ"};
        database.addLine(id, line);
        database.endRun(id, {}, 2000);
    }
    // Only standard output is named here, the stream whose kind decides the format that show
    // picks.
    const auto [exitCode, terminal] =
        runOnTerminal(QStringLiteral(SITEKEYS_CLI), {"history", "show", "1", "--history", history},
                      STDOUT_FILENO);
    EXPECT_EQ(exitCode, 0);
    // Commas without quotes mark the csv form, and the Cyrillic text has to be there as UTF-8
    // bytes.
    EXPECT_TRUE(terminal.contains(QString("сайт.рф,http://сайт.рф,ключ").toUtf8()))
        << terminal.toStdString();
    const CliOutcome piped = runCli({"history", "show", "1", "--history", history});
    // Semicolons and quotes mark the spreadsheet form. The expected text is encoded first so that
    // bytes are compared, as Cyrillic letters differ between Windows-1251 and UTF-8.
    EXPECT_TRUE(
        piped.out.contains(windows1251().encode(u"\"сайт.рф\";\"http://сайт.рф\";\"ключ\"")))
        << piped.out.toStdString();
}

} // namespace
