#pragma once

#include <QStringView>

// Searches that compare after the simple upper-case mapping, for every script, without copying
// the text searched. 0-based, -1 meaning "not found".
namespace text {

// The first place at or after from where s, upper-cased as upperUnit does, equals upperNeedle
// (already upper-cased).
[[nodiscard]] qsizetype indexOfUpperCased(QStringView upperNeedle, QStringView s, qsizetype from);
// The last such place in s; upperNeedle not empty.
[[nodiscard]] qsizetype lastIndexOfUpperCased(QStringView upperNeedle, QStringView s);

} // namespace text
