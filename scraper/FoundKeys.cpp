#include "scraper/FoundKeys.h"

#include "text/StrUtils.h"

QString AddFoundKey(const QString& list, const QString& key) {
    if (key == list)
        return list;
    if (pos(QString(u',' + key + u','), list) > 0)
        return list;
    if (pos(QString(key + u','), list) == 1)
        return list;
    const int lastComma = LastPosWithin(u",", list, WholeText);
    const QString tail = lastComma > 0 ? copyFrom(list, lastComma) : list;
    if (tail == u',' + key)
        return list;
    return list.isEmpty() ? key : list + u',' + key;
}
