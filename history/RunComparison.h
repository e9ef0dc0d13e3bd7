#pragma once

#include "history/HistoryDatabase.h"
#include "history/RunChanges.h"

#include <QStringList>

#include <vector>

// A kept run with the URL lines it finished.
struct KeptRun {
    RunSummary summary;
    std::vector<LineFinished> lines;
};

// Two kept runs compared so that nothing tells a change that is none: only the keyword lines
// both runs looked for are compared (a key added to the list is not «появились»), and only the
// URL lines both runs reached (a line a stopped or killed run never reached is neither new nor
// removed). What the runs differ in is named.
struct RunComparison {
    std::vector<LineChange> changes; // the lines compared, as compareRuns pairs them
    int leftOut = 0;                 // URL lines one of the runs never reached
    int keysAdded = 0;               // keyword lines only the newer run looked for
    int keysRemoved = 0;             // keyword lines only the older run looked for
    QStringList otherOptions;        // the options that change what is found, where they differ

    // What a reader is told before the changes («Списки ключей различаются: +1 −0», ...).
    [[nodiscard]] QStringList notes() const;
};

[[nodiscard]] RunComparison compareKeptRuns(const KeptRun& before, const KeptRun& now);

// The names of the options that change what a run finds (pages per site, word forms, visible
// text, scripts) in which the two runs' options differ, in words.
[[nodiscard]] QStringList differingMatchOptions(const QString& optionsBefore,
                                                const QString& optionsNow);
