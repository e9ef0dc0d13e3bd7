#pragma once

#include "cli/RecordWriter.h"
#include "cli/Shard.h"
#include "run/ProgramSettings.h"
#include "run/ScanLimits.h"

#include <QStringList>

#include <optional>

// What the command line asks for.
struct CliOptions {
    QString urlsFile; // "-": standard input
    QString keysFile;
    int limit = PageLimit.byDefault;
    QString outputFile; // empty: standard output
    RecordWriter::Format format = RecordWriter::Format::Csv;
    QString logFile; // empty: only the log file in the program folder
    bool quiet = false;
    bool insecure = false;
    Shard shard;         // the part of the URL lines this run takes: all of them unless --shard
    bool resume = false; // go on with the output file an earlier run of the same options left
    int parallel = 0;    // 0: the setting scan/parallelSites decides
    // Seconds; none: the settings http/connectTimeout, http/idleTimeout, http/pageTimeout decide.
    std::optional<int> connectTimeout;
    std::optional<int> idleTimeout;
    std::optional<int> pageTimeout;
    QString userAgent;          // empty: the setting http/userAgent decides
    std::optional<int> retries; // none: the setting http/retries decides
    bool wordForms = false;     // on: keyword lines are found in other word forms too; off: the
                                // setting match/wordForms decides
    bool visibleText = false;   // on: keyword lines are looked for only in the text a visitor sees;
                                // off: the setting match/visibleText decides
    bool keyOperators = false;  // on: keyword lines are expressions of operators; off: the setting
                                // match/operators decides
    std::optional<JavaScript> javaScript; // none: the setting render/javaScript decides
    QString historyFile;                  // where the run is kept: empty for the default file
    bool noHistory = false;               // the run is kept nowhere
};

// The outcome of reading the arguments: options to run with, or a text to print and the exit
// code to leave with (help and version: 0 on standard output; bad usage: 2 on standard error).
struct CliParse {
    std::optional<CliOptions> options;
    QString text;
    int exitCode = 0;
};

[[nodiscard]] CliParse parseCliArguments(const QStringList& arguments);

// The long name of every option the command line knows, in the order --help lists them.
[[nodiscard]] QStringList cliOptionNames();
