#pragma once

#include "scraper/RunEvents.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// A run as the history keeps it besides its lines: when, how it was asked for and how it ended.
struct RunRecord {
    qint64 startedMs = 0;
    QString options;  // the run's options as a JSON object (page limit, word forms, ...)
    QStringList urls; // the URL lines of the run
    QStringList keywords;
    QString version; // of the program that ran it
};

struct sqlite3;
struct sqlite3_stmt;

// One SQLite file that keeps every run: the run, its URL lines with their results and the hits
// of each. Opened in WAL mode with a busy time-out, so that a scheduled run and the window can
// write at the same time; the schema carries its version (user_version) and an older file is
// brought up to date when opened. Every statement binds its values. Any failure throws Failure
// with a message for the log; a file that cannot be read as a history of this version (corrupt,
// newer, not SQLite) is left as it is. For one thread at a time.
class HistoryDatabase {
public:
    static constexpr int SchemaVersion = 1;
    static constexpr int BusyTimeoutMs = 5000;

    explicit HistoryDatabase(const QString& path);
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;
    ~HistoryDatabase();

    // A new run; its id.
    [[nodiscard]] qint64 beginRun(const RunRecord& run);
    // A finished URL line of run, with its hits, in one transaction.
    void addLine(qint64 run, const LineFinished& line);
    // How run ended, and when.
    void endRun(qint64 run, const RunEnded& ended, qint64 endedMs);

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };

    // The statement of sql, prepared once and kept: sql is one of this class's literals.
    [[nodiscard]] sqlite3_stmt* prepared(const char* sql);
    void migrate();
    void execute(const char* sql);
    [[nodiscard]] QString lastError() const;

    sqlite3* db_ = nullptr;
    std::map<const char*, std::unique_ptr<sqlite3_stmt, StatementDeleter>> statements_;
};
