/*
 * Keeps the found keys as a list and as comma-joined text, the text being what AddFoundKey()
 * searches for duplicates.
 */
#include "scraper/FoundKeys.h"

#include "text/Positions.h"
#include "text/TextEdits.h"

QString AddFoundKey(const QString& list, const QString& key) {
    if (key == list)
        return list;
    if (text::pos(QString(u',' + key + u','), list) > 0)
        return list;
    if (text::pos(QString(key + u','), list) == 1)
        return list;
    const int lastComma = LastPosWithin(u",", list, WholeText);
    // The tail keeps its comma: in "a,bc" it is ",bc", so the key "c" still counts as new.
    const QString tail = lastComma > 0 ? text::copyFrom(list, lastComma) : list;
    if (tail == u',' + key)
        return list;
    return list.isEmpty() ? key : list + u',' + key;
}

void FoundKeys::add(const QString& key) {
    const QString added = AddFoundKey(text_, key);
    // AddFoundKey() only appends, so an equal length means a duplicate.
    if (added.size() == text_.size())
        return;
    text_ = added;
    keys_ << key;
}

void FoundKeys::removeLineBreaks() {
    for (QString& key : keys_)
        key = text::replaceLineBreaks(key, {});
    text_ = keys_.join(u',');
}
