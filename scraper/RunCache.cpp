/*
 * Turns finished lines into entries and copies an entry into later lines with the same key,
 * folding keys on both insert and lookup.
 */
#include "scraper/RunCache.h"

#include "text/CaseMapping.h"
#include "text/TextEdits.h"

QString EscapeCacheKey(const QString& url) {
    return text::replaceAll(url, u"=", u"!!!equals!!!");
}

RunCache::Entry RunCache::Entry::of(const LineFinished& visited) {
    // Only the failure and the page count are kept; anything found before the failure is dropped.
    if (visited.failure)
        return {{}, {}, visited.failure, {}, visited.pages};
    return {visited.found, visited.hits, {}, visited.rendered, visited.pages};
}

void RunCache::Entry::answer(LineFinished& line) const {
    line.found = found;
    line.hits = hits;
    line.failure = failure;
    line.rendered = rendered;
    line.pages = pages;
    line.cached = true;
}

std::optional<RunCache::Entry> RunCache::lookup(const QString& key) const {
    const auto it = entries_.constFind(text::foldCase(key));
    if (it == entries_.cend())
        return std::nullopt;
    return *it;
}

void RunCache::add(const QString& key, Entry entry) {
    const QString folded = text::foldCase(key);
    // QHash::insert would replace an existing entry, so this check keeps the first.
    if (!entries_.contains(folded))
        entries_.insert(folded, std::move(entry));
}
