#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <span>

// Letter case, code unit by code unit: the program's own helpers.
namespace text {

// A-Z / a-z only; every other character keeps its case.
[[nodiscard]] QString lowerAscii(QStringView s);
[[nodiscard]] QString upperAscii(QStringView s);
[[nodiscard]] constexpr char16_t lowerAsciiUnit(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The simple Unicode upper-case mapping of one code unit (surrogates stay), of every code unit as
// a table, and of a whole text code unit by code unit, as PosText compares.
[[nodiscard]] const std::array<char16_t, 65536>& upperCaseTable() noexcept;
[[nodiscard]] inline char16_t upperUnit(char16_t c) noexcept {
    return upperCaseTable()[c];
}
[[nodiscard]] QString upperUnits(QStringView s);
// The code units that upperUnit maps to upper.
[[nodiscard]] std::span<const char16_t> unitsUpperCasedTo(char16_t upper) noexcept;

// Case-insensitive equality for all scripts (simple case folding, code unit by code unit), and
// the folded form to use as a key of a hash index that must agree with it.
[[nodiscard]] bool sameText(QStringView a, QStringView b) noexcept;
[[nodiscard]] QString foldCase(QStringView s);

} // namespace text
