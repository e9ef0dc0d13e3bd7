/*
 * Finds next occurrences of a needle while remembering the last query and its result; the needle
 * is upper-cased once, at construction.
 */
#include "text/ForwardSearch.h"

#include "text/CaseInsensitiveSearch.h"
#include "text/CaseMapping.h"
#include "text/SubstringSearch.h"

ForwardSearch::ForwardSearch(QStringView text, QStringView needle, Compare compare)
    : text_(text),
      needle_(compare == Compare::UpperCased ? text::upperUnits(needle) : needle.toString()),
      compare_(compare) {}

qsizetype ForwardSearch::from(qsizetype from) {
    // With 7 found from 0, a query from 3 returns 7 again; one from 8, or one going back, searches
    // anew.
    if (searched_ && from >= lastFrom_ && (lastFound_ < 0 || lastFound_ >= from))
        return lastFound_;
    searched_ = true;
    lastFrom_ = from;
    if (from > text_.size())
        lastFound_ = -1;
    else if (compare_ == Compare::Exact)
        lastFound_ = indexOfExact(needle_, text_, from);
    else
        lastFound_ = text::indexOfUpperCased(needle_, text_, from);
    return lastFound_;
}
