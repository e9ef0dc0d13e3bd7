#pragma once

#include "run/RunEvents.h"
#include "scraper/RunCache.h"
#include "text/TStringList.h"

#include <QMutex>

#include <optional>

class SiteClient;
class VisitRun;

// What happens to one URL line, for either schedule of a run: its URL, the run's cache or a site
// visit with the client and run it is given, and its result. Any thread may process a line; the
// cache is shared under the unit's own lock, the priority markers are only read.
class UrlLineProcessor {
public:
    explicit UrlLineProcessor(const TStringList& priorityMarkers);

    // Throws StopRequested when the run stops at one of the visit's check points.
    [[nodiscard]] LineFinished process(int index, const QString& line, SiteClient& client,
                                       VisitRun& run);
    // The cached result of a cache key, as the line that repeats it gets it.
    [[nodiscard]] std::optional<RunCache::Entry> cached(const QString& key);

private:
    const TStringList& priorityMarkers_;
    QMutex cacheMutex_;
    RunCache cache_;
};
