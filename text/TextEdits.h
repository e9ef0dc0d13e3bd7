#pragma once

#include <QString>
#include <QStringView>

// Edits of a whole text: the program's own helpers.
namespace text {

// Removes every code unit up to U+0020 at both ends; U+00A0 and other Unicode spaces stay.
[[nodiscard]] QString trimBlanks(QStringView s);

// Every CR and every LF replaced by replacement (removed when it is empty).
[[nodiscard]] QString replaceLineBreaks(QStringView s, QStringView replacement);

// Exact, case-sensitive, left to right, no overlaps; unchanged when from is empty.
[[nodiscard]] QString replaceAll(const QString& s, QStringView from, QStringView to);

} // namespace text
