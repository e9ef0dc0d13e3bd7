#pragma once

#include "run/RunEvents.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A run as the history keeps it besides its lines: when, how it was asked for and how it ended.
struct RunRecord {
    qint64 startedMs = 0;
    QString options;  // the run's options as a JSON object (page limit, word forms, ...)
    QStringList urls; // the URL lines of the run
    QStringList keywords;
    QString version; // of the program that ran it
};

// A kept run as a list of runs shows it.
struct RunSummary {
    enum class Ending {
        Finished,
        Stopped,
        Failed,
        Running,     // no end yet, and its process is still there
        Interrupted, // no end, and its process is gone: killed, crashed, the machine went down
    };

    qint64 id = 0;
    RunRecord run;
    std::optional<qint64> endedMs;
    Ending ending = Ending::Finished;
    QString message; // why a failed run failed
    int done = 0;    // URL lines finished
    int found = 0;   // of them, lines with a key found
    int failed = 0;  // of them, lines whose site failed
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
    static constexpr int SchemaVersion = 4;
    static constexpr int BusyTimeoutMs = 5000;

    explicit HistoryDatabase(const QString& path);
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;
    ~HistoryDatabase();

    // Writing, each call in its own transaction unless within a Batch.
    // A new run of this process; its id.
    [[nodiscard]] qint64 beginRun(const RunRecord& run);
    // The newest run that did not finish over the same lines with the same options as run
    // (however many sites it visited at once), taken up again by this process from URL line
    // fromLine on: its lines from there are removed, its end is forgotten. None when there is no
    // such run.
    [[nodiscard]] std::optional<qint64> resumeRun(const RunRecord& run, int fromLine);
    // The keyword lines run read last; changed: they were edited during the run (kept in its
    // options as "keywordsChanged").
    void setKeywords(qint64 run, const QStringList& keywords, bool changed);
    // The URL lines run read, where they differ from those it was started with.
    void setUrls(qint64 run, const QStringList& urls);
    // A finished URL line of run, with its hits.
    void addLine(qint64 run, const LineFinished& line);
    // How run ended, and when.
    void endRun(qint64 run, const RunEnded& ended, qint64 endedMs);
    // Removes the runs beyond the newest count that have ended (a run another process is still
    // writing stays).
    void keepNewest(int count);

    // Several writes as one transaction: all of them land, or none. Nested batches join the
    // outer one.
    class Batch {
    public:
        explicit Batch(HistoryDatabase& database);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch(); // rolls back unless committed
        void commit();

    private:
        HistoryDatabase& database_;
        bool outermost_;
        bool done_ = false;
    };

    // Reading.
    // Every run, oldest first.
    [[nodiscard]] std::vector<RunSummary> runs();
    [[nodiscard]] std::optional<RunSummary> run(qint64 id);
    // The URL lines kept of run, in their order, with their hits.
    [[nodiscard]] std::vector<LineFinished> lines(qint64 id);
    // The newest finished run before run over the same URL lines and keyword lines, with the
    // same options of what is found: the run to compare it with by default.
    [[nodiscard]] std::optional<qint64> previousComparableRun(qint64 run);
    [[nodiscard]] std::optional<qint64> lastFinishedRun();

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };

    using OwnStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    // The statement of sql, prepared once and kept: sql is one of this class's literals.
    [[nodiscard]] sqlite3_stmt* prepared(const char* sql);
    // The statement of sql for a single use, such as a step of bringing an older file up to date.
    [[nodiscard]] OwnStatement preparedOnce(const char* sql);
    [[nodiscard]] int schemaVersion();
    void migrate();
    // Into version 3: the rows of the hits table into their lines' rows.
    void moveHitsIntoLines();
    // Throws when a table lacks a column of this version.
    void checkSchema();
    void checkIntegrity();
    [[nodiscard]] bool hasTables();
    // Into the WAL journal, waiting as for any lock while another connection is in the way.
    void useWriteAheadLog();
    void execute(const char* sql);
    [[nodiscard]] QString lastError() const;
    [[nodiscard]] std::vector<RunSummary> summaries(const char* sql, std::optional<qint64> id);

    sqlite3* db_ = nullptr;
    std::map<const char*, OwnStatement> statements_;
};
