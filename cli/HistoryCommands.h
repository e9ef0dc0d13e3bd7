#pragma once

#include <QStringList>

// The commands that read and add to the history of runs instead of running one:
//   sitekeys-cli history [-f csv|jsonl]         the kept runs, oldest first
//   sitekeys-cli history show ID [-f FORMAT]    a run's records, as the run wrote them
//   sitekeys-cli history import FILE.jsonl      a cluster run's merged records as one run
//   sitekeys-cli changes [OLD NEW] [-f csv|jsonl]  the URL lines that changed between two runs
// each with --history FILE. Whether arguments (the program's, its name first) ask for one.
[[nodiscard]] bool isHistoryCommand(const QStringList& arguments);

// Carries the command out; the exit code (0 done, 1 the history or a file failed, 2 bad usage).
[[nodiscard]] int runHistoryCommand(const QStringList& arguments);
