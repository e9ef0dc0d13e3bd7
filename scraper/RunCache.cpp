#include "scraper/RunCache.h"

#include "text/StrUtils.h"

QString EscapeCacheKey(const QString& url) {
    return replaceAll(url, u"=", u"!!!equals!!!");
}

std::optional<RunCache::Entry> RunCache::lookup(const QString& key) const {
    const auto it = entries_.constFind(foldCase(key));
    if (it == entries_.cend())
        return std::nullopt;
    return *it;
}

void RunCache::add(const QString& key, Entry entry) {
    const QString folded = foldCase(key);
    if (!entries_.contains(folded))
        entries_.insert(folded, std::move(entry));
}
