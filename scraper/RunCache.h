#pragma once

#include "text/TStringList.h"

#include <QHash>
#include <QString>

// The key of a URL in the run cache: every "=" written as "!!!equals!!!", so that the whole URL
// is the name of its line.
[[nodiscard]] QString EscapeCacheKey(const QString& url);

// The results of the URLs visited in this run: name=value lines (value the found list, or
// "zero" when nothing was found or the site failed), looked up by name ignoring letter case,
// with a hash index so that each lookup costs the same however many lines there are.
class RunCache {
public:
    static constexpr QStringView NothingFound = u"zero";

    // The value of the line named key, if there is one.
    [[nodiscard]] bool lookup(const QString& key, QString& value) const;
    void add(const QString& key, const QString& value);

private:
    TStringList lines_;
    QHash<QString, int> index_; // folded name -> line
};
