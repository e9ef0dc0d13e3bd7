#pragma once

#include <QStringView>

// 0-based index of the first occurrence of needle in s at or after from (0 <= from), or -1:
// what QStringView::indexOf gives for a case-sensitive search. Eight code units are compared at
// a time against the needle's first and last units, so the units between are compared only
// where both ends match.
[[nodiscard]] qsizetype indexOfExact(QStringView needle, QStringView s, qsizetype from) noexcept;
