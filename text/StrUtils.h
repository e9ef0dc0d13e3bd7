#pragma once

#include <QString>
#include <QStringView>

#include <span>

// Text helpers shared by every module. Positions are 1-based and count UTF-16 code units;
// 0 means "not found". This file is the one place that converts to and from Qt's 0-based
// indices. None of these functions throws.

// Plain exact search for sub in s from position start on. 0 when either text is empty, when
// start is below 1, or when fewer code units than sub has remain from start on.
[[nodiscard]] int pos(QStringView sub, QStringView s, int start = 1);

// The part of s of count code units from position start. Never fails: a start below 1 counts
// as 1, a start past the end or a negative count gives empty text, a count past the end stops
// at the end.
[[nodiscard]] QString copyText(QStringView s, qsizetype start, qsizetype count);

// Everything from position start to the end, with the rules of copyText.
[[nodiscard]] QString copyFrom(QStringView s, qsizetype start);

// First occurrence after upper-casing both texts code unit by code unit (simple case mapping,
// all scripts).
[[nodiscard]] int PosText(QStringView sub, QStringView s);

// Last occurrence, exact; overlapping occurrences count; s ends at its first U+0000.
[[nodiscard]] int LastPos(QStringView sub, QStringView s);

// LastPos after upper-casing both texts as PosText does.
[[nodiscard]] int LastPosText(QStringView sub, QStringView s);

// LastPos of sub within the first n code units of s.
constexpr int WholeText = 2147483647;
[[nodiscard]] int LastPosWithin(QStringView sub, QStringView s, int n);

// Case changes of A-Z / a-z only; every other character keeps its case.
[[nodiscard]] QString lowerAscii(QStringView s);
[[nodiscard]] QString upperAscii(QStringView s);
[[nodiscard]] constexpr char16_t lowerAsciiUnit(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Removes every code unit up to U+0020 at both ends; U+00A0 and other Unicode spaces stay.
[[nodiscard]] QString trimBlanks(QStringView s);

// Every CR and every LF replaced by replacement (removed when it is empty).
[[nodiscard]] QString replaceLineBreaks(QStringView s, QStringView replacement);

// Exact, case-sensitive, left to right, no overlaps; unchanged when from is empty.
[[nodiscard]] QString replaceAll(const QString& s, QStringView from, QStringView to);

// Upper-cases one code unit with the simple Unicode case mapping (surrogates stay), and a whole
// text code unit by code unit, as PosText compares.
[[nodiscard]] char16_t upperUnit(char16_t c) noexcept;
[[nodiscard]] QString upperUnits(QStringView s);
// The code units that upperUnit maps to upper.
[[nodiscard]] std::span<const char16_t> unitsUpperCasedTo(char16_t upper) noexcept;

// 0-based index of the first place at or after from where s, upper-cased as upperUnit does,
// equals upperNeedle (already upper-cased); -1 when there is none. Copies nothing.
[[nodiscard]] qsizetype indexOfUpperCased(QStringView upperNeedle, QStringView s, qsizetype from);

// Case-insensitive equality for all scripts (simple case folding, code unit by code unit),
// and the folded form to use as a key of a hash index that must agree with it.
[[nodiscard]] bool sameText(QStringView a, QStringView b) noexcept;
[[nodiscard]] QString foldCase(QStringView s);
