#pragma once

#include "run/JavaScript.h"
#include "run/ScanLimits.h"

#include <QString>

#include <optional>

// What a run takes from the program's surroundings, read once at start-up from
// ~/.config/sitekeys/sitekeys.conf and the files folder: the TLS key's pass phrase (no built-in
// value), peer verification (on unless turned off), the sites visited at once and the single-byte
// code page that stands for the ANSI one.
// The client certificate a run presents to https sites (only when both files exist), the pass
// phrase of its key (never logged or shown), and whether the certificates of sites are checked.
struct TlsSettings {
    QString certFile;
    QString keyFile;
    QString passPhrase;
    bool verifyPeer = true;
};

struct ProgramSettings {
    QString filesFolder; // the log files and the priority marker file live here; ends with "/"
    TlsSettings tls;
    // Up to this many URL lines are visited at once; their output is still released in URL-line
    // order. With 1 the run visits one site after the other.
    int parallelSites = ParallelSites.byDefault;
    // match/wordForms: a keyword line is also found where its words occur in any grammatical form.
    bool wordForms = false;
    // match/visibleText: keyword lines are looked for only in the text a visitor of a page sees.
    bool visibleText = false;
    // match/operators: every keyword line is an expression of operators over a page's words.
    bool keyOperators = false;
    // render/javaScript: which pages are rendered in a browser, their scripts run, before they
    // are read.
    JavaScript javaScript = JavaScript::Never;
    // render/budgetMs: the page's own time a rendered page's scripts get (their timers run in no
    // real time), within the ten seconds of real time a page may take.
    int scriptTimeMs = ScriptTime.byDefault;
    // http/compression: pages are asked for compressed (and decoded).
    bool compression = true;
    // http/version: "auto" asks for HTTP/2 where an https server offers it; "1.1" never does.
    bool http2 = true;
    // http/pagesAtOnce: a site's further pages requested side by side; 1: one after the other.
    int pagesAtOnce = PagesAtOnce.byDefault;
    // http/connectTimeout, http/idleTimeout, http/pageTimeout: seconds a connection may take, a
    // request may go without a byte moving, a page may take with its redirects (0: no bound).
    int connectTimeoutS = ConnectTimeout.byDefault;
    int idleTimeoutS = IdleTimeout.byDefault;
    int pageTimeoutS = PageTimeout.byDefault;
    // http/retries: a request that failed in a way worth trying again (a connection not made, a
    // time-out, 408, 429, 500, 502, 503, 504) is tried this many times more, after 1, 2, 4 … s.
    int retries = Retries.byDefault;
    // run/waitAfterFailure: milliseconds the run waits after a failed page.
    int waitAfterFailureMs = FailureWait.byDefault;
    // http/userAgent: the User-Agent of every request and of the rendering browser; empty: the
    // program's own (a desktop Firefox's).
    QString userAgent;
    // The words around each hit (KeyHit::context) are read for the front end; one that neither
    // shows nor keeps them turns this off, and the hits carry no context.
    bool wordsAroundHits = true;
    // history/keep: every run is kept in the history file.
    bool keepHistory = true;
    QString historyFile; // the default history file unless a test or the command line says
    // history/keepRuns: the history keeps this many newest runs; 0: all of them.
    int keepRuns = 0;
};

// Call once at start-up, before any thread starts: it sets the ANSI code page. The client
// certificate files 01cert.pem and 01key.pem are those of the working folder, or, when the
// working folder lacks them, those of filesFolder (an installed copy's data folder).
[[nodiscard]] ProgramSettings loadProgramSettings(const QString& filesFolder);

// The history file of the runs: history.sqlite in the user's data folder for the program
// (~/.local/share/sitekeys/).
[[nodiscard]] QString defaultHistoryFile();

// Writes the choices the window offers (sites at once, word forms, visible text, JavaScript) into
// the settings file.
void saveScanChoices(const ProgramSettings& settings);

// The names of the JavaScript choices in the settings file and on the command line.
[[nodiscard]] QString javaScriptName(JavaScript choice);
[[nodiscard]] std::optional<JavaScript> javaScriptNamed(const QString& name);
