#include "history/HistoryDatabase.h"

#include "text/Failure.h"
#include "text/JsonText.h"

#include "history/SqliteStatement.h"
#include "run/KeyHitsJson.h"
#include "run/RunOutcomes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>

#include <sqlite3.h>

#include <memory>

void HistoryDatabase::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

namespace {

// Version 1: the runs, their lines and the hits of each line.
constexpr const char* SchemaV1 = R"sql(
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    started_ms INTEGER NOT NULL,
    ended_ms INTEGER,
    outcome TEXT,
    message TEXT,
    options TEXT NOT NULL,
    urls TEXT NOT NULL,
    keywords TEXT NOT NULL,
    version TEXT NOT NULL
);
CREATE TABLE lines (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    line_index INTEGER NOT NULL,
    line TEXT NOT NULL,
    url TEXT NOT NULL,
    keys TEXT NOT NULL,
    failed INTEGER NOT NULL,
    failure TEXT,
    PRIMARY KEY (run_id, line_index)
);
CREATE TABLE hits (
    run_id INTEGER NOT NULL,
    line_index INTEGER NOT NULL,
    ordinal INTEGER NOT NULL,
    key TEXT NOT NULL,
    page TEXT NOT NULL,
    context TEXT NOT NULL,
    PRIMARY KEY (run_id, line_index, ordinal),
    FOREIGN KEY (run_id, line_index) REFERENCES lines(run_id, line_index) ON DELETE CASCADE
);
)sql";

// Version 2: which process on which boot of which machine writes a run (so that a run without an
// end can be told running from killed); the counts of an ended run's lines (so that a list of many
// runs reads no lines); lines and hits kept in their key's order alone (WITHOUT ROWID: one tree to
// write per row, not two).
constexpr const char* SchemaV2 = R"sql(
ALTER TABLE runs ADD COLUMN boot TEXT;
ALTER TABLE runs ADD COLUMN process INTEGER;
ALTER TABLE runs ADD COLUMN lines_done INTEGER;
ALTER TABLE runs ADD COLUMN lines_found INTEGER;
ALTER TABLE runs ADD COLUMN lines_failed INTEGER;
UPDATE runs SET
    lines_done = (SELECT count(*) FROM lines WHERE run_id = runs.id),
    lines_found = (SELECT count(*) FROM lines WHERE run_id = runs.id AND keys <> '[]'),
    lines_failed = (SELECT count(*) FROM lines WHERE run_id = runs.id AND failed)
    WHERE ended_ms IS NOT NULL;
CREATE TABLE lines_v2 (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    line_index INTEGER NOT NULL,
    line TEXT NOT NULL,
    url TEXT NOT NULL,
    keys TEXT NOT NULL,
    failed INTEGER NOT NULL,
    failure TEXT,
    PRIMARY KEY (run_id, line_index)
) WITHOUT ROWID;
INSERT INTO lines_v2 SELECT run_id, line_index, line, url, keys, failed, failure FROM lines;
CREATE TABLE hits_v2 (
    run_id INTEGER NOT NULL,
    line_index INTEGER NOT NULL,
    ordinal INTEGER NOT NULL,
    key TEXT NOT NULL,
    page TEXT NOT NULL,
    context TEXT NOT NULL,
    PRIMARY KEY (run_id, line_index, ordinal),
    FOREIGN KEY (run_id, line_index) REFERENCES lines_v2(run_id, line_index) ON DELETE CASCADE
) WITHOUT ROWID;
INSERT INTO hits_v2 SELECT run_id, line_index, ordinal, key, page, context FROM hits;
DROP TABLE hits;
DROP TABLE lines;
ALTER TABLE lines_v2 RENAME TO lines;
ALTER TABLE hits_v2 RENAME TO hits;
)sql";

// Version 3: a line's hits in the line's own row, as the JSON array a jsonl record's "hits" holds
// (moveHitsIntoLines fills it for the lines before): a finished line is one row to write, not one
// and one more per hit. The lines in a table with row ids again: a row of ten hits, some 4 KB, is
// kept whole in a page, where a table without row ids keeps 1 KB of it and the rest in a page of
// its own.
constexpr const char* SchemaV3 = R"sql(
CREATE TABLE lines_v3 (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    line_index INTEGER NOT NULL,
    line TEXT NOT NULL,
    url TEXT NOT NULL,
    keys TEXT NOT NULL,
    failed INTEGER NOT NULL,
    failure TEXT,
    hits TEXT NOT NULL DEFAULT '[]',
    PRIMARY KEY (run_id, line_index)
);
INSERT INTO lines_v3 (run_id, line_index, line, url, keys, failed, failure)
    SELECT run_id, line_index, line, url, keys, failed, failure FROM lines;
)sql";
constexpr const char* SchemaV3Done = R"sql(
DROP TABLE hits;
DROP TABLE lines;
ALTER TABLE lines_v3 RENAME TO lines;
)sql";

// Version 4: the pages of a line whose scripts were run in the browser, so that a run's jsonl
// records are given back whole.
constexpr const char* SchemaV4 = R"sql(
ALTER TABLE lines ADD COLUMN rendered TEXT NOT NULL DEFAULT '[]';
)sql";

} // namespace

HistoryDatabase::HistoryDatabase(const QString& path) {
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString problem = lastError();
        sqlite3_close(db_);
        db_ = nullptr;
        throw Failure(problem);
    }
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    try {
        migrate();
        useWriteAheadLog();
        // A committed line survives the program's end however it ends; the disk is synced at
        // checkpoints, not for every line. The log is copied into the file every 4 MB by the
        // writer that fills it, so that little of it is left to copy when the file closes at the
        // run's end.
        execute("PRAGMA synchronous=NORMAL");
        execute("PRAGMA wal_autocheckpoint=1024");
        // The log and its index stay beside the file when the last connection closes, all of the
        // log copied into the file by then: removing them and making them again at the next run
        // cost a sync of the folder and of the new log each time.
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        execute("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// The statements must be finalized first: sqlite3_close refuses a connection that still has some
// and leaves it open. The map's own destruction would come only after this body.
HistoryDatabase::~HistoryDatabase() {
    statements_.clear();
    sqlite3_close(db_);
}

// A null connection means that SQLite could not even allocate one, so there is nothing to ask for
// a message.
QString HistoryDatabase::lastError() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
}

// sqlite3_exec runs every statement in the text, which lets a whole schema script go through one
// call. The error text belongs to SQLite, so it is copied and freed before the throw.
void HistoryDatabase::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : lastError();
        sqlite3_free(error);
        throw Failure(message);
    }
}

// The switch takes the file alone for a moment and answers SQLITE_BUSY at once, without the busy
// handler, when another connection opens it at the same time (two runs starting together).
void HistoryDatabase::useWriteAheadLog() {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int result = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            return;
        if (result != SQLITE_BUSY || waited.elapsed() >= BusyTimeoutMs)
            throw Failure(lastError());
        QThread::msleep(5);
    }
}

HistoryDatabase::OwnStatement HistoryDatabase::preparedOnce(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw Failure(lastError());
    return OwnStatement(raw);
}

int HistoryDatabase::schemaVersion() {
    const OwnStatement version = preparedOnce("PRAGMA user_version");
    if (sqlite3_step(version.get()) != SQLITE_ROW)
        throw Failure(lastError());
    return sqlite3_column_int(version.get(), 0);
}

// Brings an older file up to this version, step by step in one transaction (a new file starts at
// 0); a newer one is refused and left as it is. A file of this version is only read. Whatever the
// steps leave must be this version's schema, or the transaction is rolled back and the file
// refused as it was.
void HistoryDatabase::migrate() {
    const auto refuseNewer = [](int found) {
        if (found > SchemaVersion)
            throw Failure(QStringLiteral("файл истории новее этой программы (схема %1, знакома %2)")
                              .arg(found)
                              .arg(SchemaVersion));
    };
    refuseNewer(schemaVersion());
    if (schemaVersion() == SchemaVersion) {
        checkSchema();
        checkIntegrity();
        return;
    }
    Batch batch(*this);
    const int found = schemaVersion(); // another process may have brought it up to date meanwhile
    refuseNewer(found);
    if (found > 0)
        checkIntegrity();
    if (found < 1) {
        if (hasTables())
            throw Failure(QStringLiteral("файл не является файлом истории (в нём другие таблицы)"));
        execute(SchemaV1);
    }
    if (found < 2)
        execute(SchemaV2);
    if (found < 3) {
        execute(SchemaV3);
        moveHitsIntoLines();
        execute(SchemaV3Done);
    }
    if (found < 4)
        execute(SchemaV4);
    checkSchema();
    execute("PRAGMA user_version = 4");
    batch.commit();
}

// Every column this version reads and writes, each table asked for them all: a file that lacks
// one is refused by its name ("no such column: options") before anything of it is changed.
void HistoryDatabase::checkSchema() {
    for (const char* sql :
         {"SELECT id, started_ms, ended_ms, outcome, message, options, urls, keywords, version, "
          "boot, process, lines_done, lines_found, lines_failed FROM runs LIMIT 0",
          "SELECT run_id, line_index, line, url, keys, failed, failure, hits, rendered FROM lines "
          "LIMIT 0"})
        [[maybe_unused]] const OwnStatement probe = preparedOnce(sql);
}

// Before anything of a file is written: damage anywhere in it (a zeroed page, say) refuses it as
// it is, rather than after a run has written into it. A file of 1,000 lines with
// ten hits each (4 MB, measured 2-3 ms), on the writer's thread as the run starts.
void HistoryDatabase::checkIntegrity() {
    const OwnStatement check = preparedOnce("PRAGMA quick_check(1)");
    if (sqlite3_step(check.get()) != SQLITE_ROW)
        throw Failure(lastError());
    const QString verdict =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)));
    if (verdict != u"ok")
        throw Failure(QStringLiteral("файл истории повреждён: ") + verdict);
}

bool HistoryDatabase::hasTables() {
    const OwnStatement tables = preparedOnce("SELECT 1 FROM sqlite_schema LIMIT 1");
    const int result = sqlite3_step(tables.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw Failure(lastError());
    return result == SQLITE_ROW;
}

void HistoryDatabase::moveHitsIntoLines() {
    const OwnStatement read = preparedOnce("SELECT run_id, line_index, key, page, context FROM "
                                           "hits ORDER BY run_id, line_index, ordinal");
    const OwnStatement write =
        preparedOnce("UPDATE lines_v3 SET hits = ? WHERE run_id = ? AND line_index = ?");
    SqliteStatement hits(db_, read.get());
    std::vector<KeyHit> ofLine;
    std::pair<qint64, qint64> line{-1, -1};
    const auto writeLine = [&] {
        if (ofLine.empty())
            return;
        QByteArray json;
        appendKeyHits(json, ofLine);
        (SqliteStatement(db_, write.get()) << json << line.first << line.second).run();
        ofLine.clear();
    };
    while (hits.next()) {
        if (const std::pair<qint64, qint64> next{hits.number(0), hits.number(1)}; next != line) {
            writeLine();
            line = next;
        }
        ofLine.push_back({hits.text(2), hits.text(3), hits.text(4)});
    }
    writeLine();
}

// Autocommit is off while a transaction is open, which is how an inner batch knows to do nothing.
// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// halfway through the writes.
HistoryDatabase::Batch::Batch(HistoryDatabase& database)
    : database_(database), outermost_(sqlite3_get_autocommit(database.db_) != 0) {
    if (outermost_)
        database_.execute("BEGIN IMMEDIATE");
}

HistoryDatabase::Batch::~Batch() {
    // Calls SQLite directly, not through execute, because a throw during unwinding would end the
    // program. An inner batch leaves the rollback to the outer one, so its exception has to reach
    // that scope.
    if (outermost_ && !done_)
        sqlite3_exec(database_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void HistoryDatabase::Batch::commit() {
    if (outermost_)
        database_.execute("COMMIT");
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    done_ = true;
}

// The key is the literal's address, not its text. A buffer built at run time could reuse an
// address and get another query's statement.
sqlite3_stmt* HistoryDatabase::prepared(const char* sql) {
    auto& statement = statements_[sql];
    // If preparing fails, the empty entry stays in the map and the next call tries again.
    if (!statement) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
            throw Failure(lastError());
        statement.reset(raw);
    }
    return statement.get();
}

qint64 HistoryDatabase::beginRun(const RunRecord& run) {
    SqliteStatement insert(db_, prepared("INSERT INTO runs (started_ms, options, urls, keywords, "
                                         "version, boot, process) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    (insert << run.startedMs << run.options << json::stringArray(run.urls)
            << json::stringArray(run.keywords) << run.version
            << QString::fromLatin1(QSysInfo::bootUniqueId())
            << qint64(QCoreApplication::applicationPid()))
        .run();
    return sqlite3_last_insert_rowid(db_);
}

std::optional<qint64> HistoryDatabase::resumeRun(const RunRecord& run, int fromLine) {
    Batch batch(*this);
    qint64 id = 0;
    {
        SqliteStatement find(
            db_,
            prepared("SELECT id FROM runs WHERE coalesce(outcome, '') <> 'finished' AND urls = ? "
                     "AND keywords = ? AND json_remove(options, '$.parallel', '$.header') = "
                     "json_remove(?, '$.parallel', '$.header') ORDER BY id DESC LIMIT 1"));
        find << json::stringArray(run.urls) << json::stringArray(run.keywords) << run.options;
        if (!find.next())
            return std::nullopt;
        id = find.number(0);
    }
    SqliteStatement reopen(
        db_, prepared("UPDATE runs SET ended_ms = NULL, outcome = NULL, message = NULL, lines_done "
                      "= NULL, lines_found = NULL, lines_failed = NULL, boot = ?, process = ? "
                      "WHERE id = ?"));
    (reopen << QString::fromLatin1(QSysInfo::bootUniqueId())
            << qint64(QCoreApplication::applicationPid()) << id)
        .run();
    SqliteStatement forget(db_, prepared("DELETE FROM lines WHERE run_id = ? AND line_index >= ?"));
    (forget << id << qint64(fromLine)).run();
    batch.commit();
    return id;
}

void HistoryDatabase::setKeywords(qint64 run, const QStringList& keywords, bool changed) {
    SqliteStatement update(
        db_, prepared("UPDATE runs SET keywords = ?, options = CASE WHEN ? THEN json_set(options, "
                      "'$.keywordsChanged', json('true')) ELSE options END WHERE id = ?"));
    (update << json::stringArray(keywords) << qint64(changed ? 1 : 0) << run).run();
}

void HistoryDatabase::setUrls(qint64 run, const QStringList& urls) {
    SqliteStatement update(db_, prepared("UPDATE runs SET urls = ? WHERE id = ?"));
    (update << json::stringArray(urls) << run).run();
}

void HistoryDatabase::addLine(qint64 run, const LineFinished& line) {
    QByteArray hits;
    appendKeyHits(hits, line.hits);
    SqliteStatement insert(
        db_, prepared("INSERT INTO lines (run_id, line_index, line, url, keys, failed, "
                      "failure, hits, rendered) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    (insert << run << qint64(line.index) << line.line << line.url << json::stringArray(line.found)
            << qint64(line.failure ? 1 : 0) << line.failure << std::move(hits)
            << json::stringArray(line.rendered))
        .run();
}

void HistoryDatabase::endRun(qint64 run, const RunEnded& ended, qint64 endedMs) {
    SqliteStatement update(
        db_, prepared("UPDATE runs SET ended_ms = ?, outcome = ?, message = ?, "
                      "(lines_done, lines_found, lines_failed) = (SELECT count(*), "
                      "coalesce(sum(keys <> '[]'), 0), coalesce(sum(failed), 0) FROM lines "
                      "WHERE run_id = runs.id) WHERE id = ?"));
    (update << endedMs << outcomeName(ended.outcome) << ended.message << run).run();
}
