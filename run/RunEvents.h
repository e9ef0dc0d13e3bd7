#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// What a run reports, as values. A front end receives them in the order they happened, on its own
// thread, and draws from them what it shows: the window its boxes and progress bar, the command
// line its records, progress line and exit code; RunLog words the log from them for both.

// The run has begun: its log starts, the results of the last run are gone.
struct RunStarted {};

// The priority marker file exists but could not be read; links are taken without priorities.
struct MarkerFileUnreadable {
    QString file;
    QString message;
};

// The URL lines are about to be scanned; lineCount is their number when the scan began.
struct ScanStarted {
    int lineCount = 0;
};

// A keyword line that the run cannot read as an expression of operators, and why; it is never
// found.
struct UnreadableKeyLine {
    QString line;
    QString reason;
};
// The keyword lines the run looks for from now on: the first it reads, or lines that differ from
// those it read before (changed: the front end's lines were edited during the run).
struct KeywordLinesRead {
    QStringList lines;
    bool changed = false;
    std::vector<UnreadableKeyLine> unreadable; // with operators
};

// URL line index (from 0) is taken up: the line as typed and the URL made of it (empty for a
// blank line).
struct LineStarted {
    int index = 0;
    QString line;
    QString url;
};

// A page of the line's site is requested: its start page, or one of its further pages.
struct PageStarted {
    int lineIndex = 0;
    QString url;
    bool startPage = true;
};

// Where a key was found: the page (its URL as fetched) and the words around its first
// occurrence there (hitContext).
struct KeyHit {
    QString key;
    QString page;
    QString context;

    friend bool operator==(const KeyHit&, const KeyHit&) = default;
};

// A keyword line occurs on a page: key is the line as the results list it (trimmed, A-Z
// lower-cased). Where it was found is the line's to tell: LineFinished carries its hits.
struct KeyFound {
    int lineIndex = 0;
    QString key;
    QString page;
};

// What went wrong with a page or a site: present whenever something did, whatever its message
// says (a message may be empty).
using FailureMessage = std::optional<QString>;

// A page is done with; failure tells what went wrong with it, if anything did.
struct PageEnded {
    int lineIndex = 0;
    QString url;
    bool startPage = true;
    FailureMessage failure;
    // The keys whose regular expression took too long on the page: there they count as not found.
    QStringList keysGivenUp;
};

// A page was opened in the browser to run its scripts: its rendered DOM is read in place of the
// fetched HTML, or, with a failure, the fetched HTML is read. browserLost: the browser could not
// start or died for good, and the run's further pages are read as fetched without a word.
struct PageRendered {
    int lineIndex = 0;
    QString url;
    FailureMessage failure;
    bool browserLost = false;
    // The page's scripts had not finished after this many seconds, when its DOM was read as it
    // stood; 0: the page settled.
    int unfinishedAfterS = 0;
};

// A request failed in a way worth trying again (a connection not made, a time-out, a status of
// 408, 429, 500, 502, 503, 504): try attempt of attempts follows after pauseS seconds.
struct RequestRetried {
    int lineIndex = 0;
    QString url;
    int attempt = 1;
    int attempts = 1;
    QString failure;
    int pauseS = 0;
};
// URL line index has its result: the URL fetched (or answered from the run's cache: cached), the
// keys found in first-found order, where each was found (page order, then keyword-line order), and
// the failure that ended its site visit, if one did (for a cached line, that of the visit it
// repeats).
struct LineFinished {
    int index = 0;
    QString line;
    QString url;
    QStringList found;
    std::vector<KeyHit> hits;
    FailureMessage failure;
    bool cached = false;
    QStringList rendered; // the pages whose scripts were run in the browser
    int pages = 0;        // the pages whose keys were looked for; -1: not known (a kept run)

    // The result line: the keys separated by ",".
    [[nodiscard]] QString foundText() const { return found.join(u','); }
};

// The run is over. Finished: every line has its result. Stopped: by the user's request, at a
// check point. Failed: a failure ended the scan (message), or the run's set-up (setUp true).
struct RunEnded {
    enum class Outcome { Finished, Stopped, Failed };
    Outcome outcome = Outcome::Finished;
    QString message;
    bool setUp = false;
};

struct RunEvent {
    qint64 atMs = 0; // when it happened, milliseconds since the epoch
    std::variant<RunStarted, MarkerFileUnreadable, ScanStarted, KeywordLinesRead, LineStarted,
                 PageStarted, KeyFound, PageRendered, RequestRetried, PageEnded, LineFinished,
                 RunEnded>
        what;
};

// An event that happens now.
[[nodiscard]] RunEvent eventNow(auto what) {
    return {QDateTime::currentMSecsSinceEpoch(), std::move(what)};
}
