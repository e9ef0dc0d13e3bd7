#include "history/HistoryDatabase.h"

#include "text/Failure.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <memory>

void HistoryDatabase::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

namespace {

QString outcomeName(RunEnded::Outcome outcome) {
    switch (outcome) {
    case RunEnded::Outcome::Finished:
        return QStringLiteral("finished");
    case RunEnded::Outcome::Stopped:
        return QStringLiteral("stopped");
    case RunEnded::Outcome::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString json(const QStringList& list) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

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
        execute("PRAGMA journal_mode=WAL");
        // A committed line survives the program's end however it ends; the disk is synced at
        // checkpoints, not for every line.
        execute("PRAGMA synchronous=NORMAL");
        execute("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

HistoryDatabase::~HistoryDatabase() {
    statements_.clear();
    sqlite3_close(db_);
}

QString HistoryDatabase::lastError() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
}

void HistoryDatabase::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : lastError();
        sqlite3_free(error);
        throw Failure(message);
    }
}

// Reads the schema's version and brings an older file up to this one, in one transaction; a newer
// one is refused and left as it is.
void HistoryDatabase::migrate() {
    execute("BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &raw, nullptr) != SQLITE_OK)
            throw Failure(lastError());
        const std::unique_ptr<sqlite3_stmt, StatementDeleter> version(raw);
        if (sqlite3_step(version.get()) != SQLITE_ROW)
            throw Failure(lastError());
        const int found = sqlite3_column_int(version.get(), 0);
        if (found > SchemaVersion)
            throw Failure(QStringLiteral("файл истории новее этой программы (схема %1, знакома %2)")
                              .arg(found)
                              .arg(SchemaVersion));
        if (found < 1) {
            execute(SchemaV1);
            execute("PRAGMA user_version = 1");
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {

// A prepared statement, used again: its values are bound one after the other, from 1, and it runs
// once.
class Bound {
public:
    Bound(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Bound& operator<<(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(statement_, ++index_, utf8.constData(), int(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Bound& operator<<(qint64 number) {
        check(sqlite3_bind_int64(statement_, ++index_, number));
        return *this;
    }
    Bound& operator<<(std::nullptr_t) {
        check(sqlite3_bind_null(statement_, ++index_));
        return *this;
    }
    void run() {
        if (sqlite3_step(statement_) != SQLITE_DONE)
            throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)));
    }

private:
    void check(int result) {
        if (result != SQLITE_OK)
            throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)));
    }

    sqlite3* db_;
    sqlite3_stmt* statement_;
    int index_ = 0;
};

} // namespace

sqlite3_stmt* HistoryDatabase::prepared(const char* sql) {
    auto& statement = statements_[sql];
    if (!statement) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
            throw Failure(lastError());
        statement.reset(raw);
    }
    return statement.get();
}

qint64 HistoryDatabase::beginRun(const RunRecord& run) {
    Bound insert(db_, prepared("INSERT INTO runs (started_ms, options, urls, keywords, version) "
                               "VALUES (?, ?, ?, ?, ?)"));
    (insert << run.startedMs << run.options << json(run.urls) << json(run.keywords) << run.version)
        .run();
    return sqlite3_last_insert_rowid(db_);
}

void HistoryDatabase::addLine(qint64 run, const LineFinished& line) {
    execute("BEGIN IMMEDIATE");
    try {
        Bound insert(db_, prepared("INSERT INTO lines (run_id, line_index, line, url, keys, "
                                   "failed, failure) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        insert << run << qint64(line.index) << line.line << line.url << json(line.found)
               << qint64(line.failure ? 1 : 0);
        if (line.failure)
            insert << *line.failure;
        else
            insert << nullptr;
        insert.run();
        qint64 ordinal = 0;
        for (const KeyHit& hit : line.hits) {
            Bound hitRow(db_, prepared("INSERT INTO hits (run_id, line_index, ordinal, key, "
                                       "page, context) VALUES (?, ?, ?, ?, ?, ?)"));
            (hitRow << run << qint64(line.index) << ordinal++ << hit.key << hit.page << hit.context)
                .run();
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void HistoryDatabase::endRun(qint64 run, const RunEnded& ended, qint64 endedMs) {
    Bound update(db_,
                 prepared("UPDATE runs SET ended_ms = ?, outcome = ?, message = ? WHERE id = ?"));
    (update << endedMs << outcomeName(ended.outcome) << ended.message << run).run();
}
