#pragma once

#include "run/RunEvents.h"

#include <vector>

// What became of one URL line between two runs.
struct LineChange {
    enum class Listed {
        InBoth,
        Added,   // the line is new to the list
        Removed, // the line has left the list
    };

    QString line; // the URL line as typed
    QString url;  // as loaded now (before, for a removed line)
    Listed listed = Listed::InBoth;
    QStringList appeared;    // keys found now, not then
    QStringList disappeared; // keys found then, not now
    FailureMessage failedBefore;
    FailureMessage failedNow;
    std::vector<KeyHit> pagesLost; // a key on a page then, not now (as found then)

    [[nodiscard]] bool changed() const;
};

// Every URL line of two runs, in the newer run's order, then the lines only the older one had.
// Lines are paired by their text: the n-th occurrence of a line with its n-th occurrence, so that
// lines added to or removed from the list do not shift the others.
[[nodiscard]] std::vector<LineChange> compareRuns(const std::vector<LineFinished>& before,
                                                  const std::vector<LineFinished>& now);
