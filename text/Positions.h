#pragma once

#include <QString>
#include <QStringView>

// The 1-based positions of the program's design: positions count UTF-16 code units from 1, 0
// meaning "not found". A thin layer over the 0-based searches of Qt and of text/: the one place
// that converts between the two. None of these functions throws.

// The design's searches.

// First occurrence after upper-casing both texts code unit by code unit (simple case mapping,
// all scripts); 0 when either is empty.
[[nodiscard]] int PosText(QStringView sub, QStringView s);

// Last occurrence, exact; overlapping occurrences count; s ends at its first U+0000.
[[nodiscard]] int LastPos(QStringView sub, QStringView s);

// LastPos after upper-casing both texts as PosText does.
[[nodiscard]] int LastPosText(QStringView sub, QStringView s);

// LastPos of sub within the first n code units of s.
constexpr int WholeText = 2147483647;
[[nodiscard]] int LastPosWithin(QStringView sub, QStringView s, int n);

namespace text {

// Plain exact search for sub in s from position start on. 0 when either text is empty, when
// start is below 1, or when fewer code units than sub has remain from start on.
[[nodiscard]] int pos(QStringView sub, QStringView s, int start = 1);

// The part of s of count code units from position start. Never fails: a start below 1 counts
// as 1, a start past the end or a negative count gives empty text, a count past the end stops
// at the end.
[[nodiscard]] QString copyText(QStringView s, qsizetype start, qsizetype count);

// Everything from position start to the end, with the rules of copyText.
[[nodiscard]] QString copyFrom(QStringView s, qsizetype start);

} // namespace text
