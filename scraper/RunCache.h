#pragma once

#include "run/RunEvents.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The key of a URL in the run cache: every "=" written as "!!!equals!!!", so that the whole URL
// is the name of its entry.
[[nodiscard]] QString EscapeCacheKey(const QString& url);

// The results of the URLs visited in this run: the keys found for each and where (none when
// nothing was found or the site failed, and then the failure), looked up by key ignoring letter
// case, through a hash index so that each lookup costs the same however many entries there are.
class RunCache {
public:
    struct Entry {
        QStringList found;
        std::vector<KeyHit> hits;
        FailureMessage failure;
        QStringList rendered;
        int pages = 0;

        // The entry of a line whose site was visited: a failed site is answered with nothing
        // found, and its failure.
        [[nodiscard]] static Entry of(const LineFinished& visited);
        // A line that repeats the entry's URL gets its result from the cache.
        void answer(LineFinished& line) const;
    };

    [[nodiscard]] std::optional<Entry> lookup(const QString& key) const;
    // The first entry of a key is the one a lookup finds.
    void add(const QString& key, Entry entry);

private:
    QHash<QString, Entry> entries_; // folded key -> keys found and where
};
