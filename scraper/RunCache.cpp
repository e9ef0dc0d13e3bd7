#include "scraper/RunCache.h"

#include "text/StrUtils.h"

QString EscapeCacheKey(const QString& url) {
    return replaceAll(url, u"=", u"!!!equals!!!");
}

bool RunCache::lookup(const QString& key, QString& value) const {
    const auto it = index_.constFind(foldCase(key));
    if (it == index_.cend())
        return false;
    const QString& line = lines_[*it];
    value = line.mid(line.indexOf(u'=') + 1);
    return true;
}

void RunCache::add(const QString& key, const QString& value) {
    const int line = lines_.add(key + u'=' + value);
    const QString folded = foldCase(key);
    if (!index_.contains(folded)) // the name lookup finds the first line of a name
        index_.insert(folded, line);
}
