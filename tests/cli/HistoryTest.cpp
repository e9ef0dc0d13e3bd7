#include "support/LoopbackServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

namespace {

struct CliOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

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
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    columns << (sqlite3_column_type(statement, c) == SQLITE_NULL
                                    ? QStringLiteral("null")
                                    : QString::fromUtf8(reinterpret_cast<const char*>(
                                          sqlite3_column_text(statement, c))));
                rows << columns.join(u'|');
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HistoryTest : public testing::Test {
protected:
    QTemporaryDir folder;
    LoopbackServer server{[](const RecordedRequest& request) {
        ScriptedResponse answer;
        answer.bytes = request.target == "/bare"
                           ? QByteArray("HTTP/1.1 500 \r\nContent-Length: 0\r\n\r\n")
                           : "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n<p>alpha and beta</p>";
        return answer;
    }};
    QString urlsFile;
    QString keysFile;

    HistoryTest() {
        urlsFile = write("urls.txt", (server.origin() + "/a\n\n" + server.origin() + "/bare\n" +
                                      server.origin() + "/A\n")
                                         .toUtf8());
        keysFile = write("keys.txt", "alpha\nbeta\n");
    }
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
    const QString history = folder.filePath("history.sqlite");
    for (const char* parallel : {"1", "8"}) {
        SCOPED_TRACE(parallel);
        const CliOutcome run = runCli({"-q", "-f", "jsonl", "--parallel", parallel, "--history",
                                       history, "-k", keysFile, urlsFile});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const QString last = "(SELECT max(id) FROM runs)";
        QStringList expectedLines;
        QStringList expectedHits;
        int index = 0;
        for (const QByteArray& record : run.out.trimmed().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(record).object();
            const QJsonArray keys = object.value("keys").toArray();
            expectedLines << QStringList{QString::number(index),
                                         object.value("line").toString(),
                                         object.value("url").toString(),
                                         QString::fromUtf8(
                                             QJsonDocument(keys).toJson(QJsonDocument::Compact)),
                                         object.contains("error") ? "1" : "0",
                                         object.contains("error") ? object.value("error").toString()
                                                                  : QStringLiteral("null")}
                                 .join('|');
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
        EXPECT_EQ(rowsOf(history, "SELECT line_index, key, page, context FROM hits WHERE "
                                  "run_id = " +
                                      last + " ORDER BY line_index, ordinal"),
                  expectedHits);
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
    EXPECT_EQ(rowsOf(history, "SELECT count(*) FROM runs"), QStringList{"2"});
}

// A run killed mid-way keeps in the history every line it finished, and no end; one stopped by
// Ctrl+C keeps them too, and its end says so.
class HistoryEndingTest : public HistoryTest, public testing::WithParamInterface<int> {};

TEST_P(HistoryEndingTest, AnInterruptedRunKeepsEveryFinishedLine) {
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
    while (contentOf(output).count('\n') < 5 && clock.elapsed() < 30000)
        QThread::msleep(20);
    const int signal = GetParam();
    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(30000));
    const int written = int(contentOf(output).count('\n'));
    ASSERT_GE(written, 5);
    const QStringList kept = rowsOf(history, "SELECT count(*) FROM lines");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_GE(kept.front().toInt(), written) << "every line written out is in the history";
    if (signal == SIGKILL)
        EXPECT_EQ(rowsOf(history, "SELECT outcome, ended_ms FROM runs"), QStringList{"null|null"});
    else
        EXPECT_EQ(rowsOf(history, "SELECT outcome, ended_ms >= started_ms FROM runs"),
                  QStringList{"stopped|1"});
}

INSTANTIATE_TEST_SUITE_P(KilledOrStopped, HistoryEndingTest, testing::Values(SIGKILL, SIGINT));

// A history file that cannot take the run is told once, left as it is, and the run's output is
// complete.
TEST_F(HistoryTest, AFileThatCannotTakeTheRunIsToldAndLeftAlone) {
    const CliOutcome plain = runCli({"-q", "--no-history", "-k", keysFile, urlsFile});
    ASSERT_EQ(plain.exitCode, 0);

    const QString corrupt = write("corrupt.sqlite", QByteArray(4096, 'x'));
    const QString newer = folder.filePath("newer.sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(newer.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE runs (id INTEGER); PRAGMA user_version = 99", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString locked = folder.filePath("locked.sqlite");
    ASSERT_EQ(runCli({"-q", "--history", locked, "-k", keysFile, urlsFile}).exitCode, 0);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(locked.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const struct {
        QString file;
        const char* why;
    } cases[] = {{corrupt, "not a database"}, {newer, "новее этой программы"}, {locked, "locked"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray before = contentOf(c.file);
        const CliOutcome run = runCli({"-q", "--history", c.file, "-k", keysFile, urlsFile});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, plain.out);
        const QString err = QString::fromUtf8(run.err);
        EXPECT_EQ(err.count("Не удалось записать историю в файл " + c.file), 1)
            << run.err.toStdString();
        EXPECT_TRUE(err.contains(c.why)) << run.err.toStdString();
        EXPECT_EQ(contentOf(c.file), before);
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

} // namespace
