/*
 * Answers one URL line from the run's cache or by a site visit, whose result is then cached under
 * the line's URL. A blank line returns before either. The lock covers the lookup and the add but
 * not the visit, so visits can overlap, and two threads with the same new URL may both visit it.
 */
#include "scraper/UrlLineProcessor.h"

#include "scraper/SiteClient.h"
#include "scraper/SiteVisit.h"
#include "scraper/UrlLine.h"

#include <QMutexLocker>

UrlLineProcessor::UrlLineProcessor(const TStringList& priorityMarkers)
    : priorityMarkers_(priorityMarkers) {}

std::optional<RunCache::Entry> UrlLineProcessor::cached(const QString& key) {
    QMutexLocker lock(&cacheMutex_);
    return cache_.lookup(key);
}

LineFinished UrlLineProcessor::process(int index, const QString& line, SiteClient& client,
                                       VisitRun& run) {
    LineFinished result;
    result.index = index;
    result.line = line;
    result.url = urlOfLine(line);
    // The client may come from an earlier line, whose cookies must not reach this visit.
    client.CookieMan.Clear();
    if (result.url.isEmpty())
        return result;
    const QString key = EscapeCacheKey(result.url);
    if (std::optional<RunCache::Entry> entry = cached(key)) {
        entry->answer(result);
        return result;
    }
    const SiteVisit::Outcome outcome =
        SiteVisit(run, client, priorityMarkers_, index).visit(result.url);
    result.found = outcome.found;
    result.hits = outcome.hits;
    result.failure = outcome.failure;
    result.rendered = outcome.rendered;
    result.pages = outcome.pages;
    // A visit ended by StopRequested throws past this point, so its partial result is not cached.
    QMutexLocker lock(&cacheMutex_);
    cache_.add(key, RunCache::Entry::of(result));
    return result;
}
