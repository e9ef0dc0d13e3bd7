#pragma once

#include "history/HistoryDatabase.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes a run into the history as its events come, on a thread of the recorder's own, so that
// the run never waits for the file: the thread opens the file as the run starts, writes the
// finished URL lines in one transaction with those that finish within GatherMs after them, and the
// run's end with the last of them; then it closes the file. A killed run loses only the lines of
// its last moments. The first failure (the file cannot be opened, is locked past the time-out, is
// corrupt or newer) is told once through tell, on the front end's thread, at the line or the end
// that comes after it, and nothing more is written for the run; the run itself goes on. With
// keepRuns above 0, older runs beyond that many are removed as the run starts. The keyword lines
// kept are those the run read last (KeywordLinesRead), marked as changed when they changed during
// the run. So are the URL lines: a line edited before the run took it is kept as the run read it.
class HistoryRecorder {
public:
    // How long the writer lets finished lines gather before it writes them in one transaction.
    static constexpr int GatherMs = 20;

    // resumesAt: the run goes on with an interrupted run of the same lists and options from that
    // URL line on (its lines counted from there), and continues that run's entry where the
    // history has one; run.urls are then the lines of both.
    HistoryRecorder(QString path, int keepRuns, RunRecord run, std::optional<int> resumesAt,
                    std::function<void(const QString& problem)> tell);
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;
    // Writes the lines handed over, if the run did not end, and waits for the file to close;
    // tells nothing more.
    ~HistoryRecorder();

    void record(const RunEvent& event);

private:
    struct Ending {
        RunEnded ended;
        qint64 atMs;
        std::optional<QStringList> urls{}; // the URL lines the run read, where they changed
    };

    void start(qint64 atMs);
    void readKeywords(const KeywordLinesRead& read);
    void finish(const LineFinished& line);
    void end(const RunEnded& ended, qint64 atMs);
    void write(); // the writer thread
    // Writes the keyword lines read, lines and, with ending, the run's end, in one transaction.
    void writeBatch(HistoryDatabase& database, const std::optional<KeywordLinesRead>& keywords,
                    const std::vector<LineFinished>& lines, const std::optional<Ending>& ending);
    void stopWriter(); // once the lines handed over are written and the file is closed
    void fail(const QString& problem);

    QString path_;
    int keepRuns_;
    RunRecord run_;
    std::optional<int> resumesAt_;
    QStringList recordedKeywords_; // the front end's: the keyword lines the history holds
    QStringList readUrls_;         // the front end's: the URL lines as the run read them
    bool urlsChanged_ = false;     // the front end's
    std::function<void(const QString&)> tell_;
    qint64 runId_ = 0; // the writer's
    bool failed_ = false;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;         // the writer's: lines, the end or the close are there
    std::condition_variable endWritten_;   // the front end's, once the writer is past the end
    std::vector<LineFinished> handedOver_; // guarded by mutex_
    std::optional<KeywordLinesRead> keywordsRead_; // guarded by mutex_, until written
    bool keywordsChanged_ = false;                 // guarded by mutex_
    std::optional<Ending> ending_;                 // guarded by mutex_
    bool closing_ = false;                         // guarded by mutex_
    bool pastEnd_ = false;                         // guarded by mutex_: the end written, or failed
    std::optional<QString> writerFailure_;         // guarded by mutex_
};
