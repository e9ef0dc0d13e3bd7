/*
 * Maps case one UTF-16 code unit at a time, through tables of 65536 entries built on first use and
 * kept until the program ends. The upper-case table also feeds an inverse index, which tells a
 * search which units can stand for a given upper-case letter. Mapped texts keep their length, so
 * positions carry over. Halves of surrogate pairs are looked up singly, so letters beyond U+FFFF
 * keep their case.
 */
#include "text/CaseMapping.h"

#include <QChar>

#include <memory>
#include <vector>

namespace {

// A per-unit mapping of the Unicode tables for every code unit, computed once: searches and keys
// look each unit up instead of calling into the Unicode tables.
template <char32_t (*Mapping)(char32_t) noexcept> const std::array<char16_t, 65536>& unitTable() {
    // Each Mapping gets its own table. It is built on the heap because 128 KiB is a lot for a
    // stack.
    static const auto table = [] {
        auto result = std::make_unique<std::array<char16_t, 65536>>();
        for (char32_t c = 0; c < 65536; ++c)
            (*result)[c] = static_cast<char16_t>(Mapping(c));
        return result;
    }();
    return *table;
}

char16_t foldUnit(char16_t c) noexcept {
    return unitTable<QChar::toCaseFolded>()[c];
}

// The inverse of the table: for every code unit u, the code units whose upper-case form is u.
struct UpperCaseSources {
    // The extra entry makes start[u + 1] valid for u = 65535 as well.
    std::vector<int> start =
        std::vector<int>(65537, 0); // the sources of u: [start[u], start[u + 1])
    std::vector<char16_t> units = std::vector<char16_t>(65536);
};

const UpperCaseSources& upperCaseSources() {
    static const auto sources = [] {
        auto result = std::make_unique<UpperCaseSources>();
        const auto& upper = text::upperCaseTable();
        // Counts the sources of each u one slot further on, so that the running sum below turns
        // start[u] into the number of units belonging to smaller values.
        for (char32_t c = 0; c < 65536; ++c)
            ++result->start[upper[c] + 1];
        for (std::size_t u = 1; u < result->start.size(); ++u)
            result->start[u] += result->start[u - 1];
        // A copy holds the next free slot of each group, leaving start intact. Units are visited
        // in ascending order, so the group of A lists A before a.
        std::vector<int> filled(result->start.begin(), result->start.end() - 1);
        for (char32_t c = 0; c < 65536; ++c)
            result->units[std::size_t(filled[upper[c]]++)] = char16_t(c);
        return result;
    }();
    return *sources;
}

} // namespace

namespace text {

const std::array<char16_t, 65536>& upperCaseTable() noexcept {
    return unitTable<QChar::toUpper>();
}

QString lowerAscii(QStringView s) {
    QString result = s.toString();
    for (QChar& c : result)
        c = QChar(lowerAsciiUnit(c.unicode()));
    return result;
}

QString upperAscii(QStringView s) {
    QString result = s.toString();
    for (QChar& c : result)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

// The span points into the permanent index and stays valid. It is empty for a unit that is no
// upper-case form, such as a.
std::span<const char16_t> unitsUpperCasedTo(char16_t upper) noexcept {
    const UpperCaseSources& sources = upperCaseSources();
    const int begin = sources.start[upper];
    return {sources.units.data() + begin, std::size_t(sources.start[upper + 1] - begin)};
}

QString upperUnits(QStringView s) {
    QString result(s.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = upperUnit(s[i].unicode());
    return result;
}

bool sameText(QStringView a, QStringView b) noexcept {
    if (a.size() != b.size())
        return false;
    // Identical units skip the table, so folding is looked up only where the texts differ.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && foldUnit(a[i].unicode()) != foldUnit(b[i].unicode()))
            return false;
    return true;
}

QString foldCase(QStringView s) {
    QString result(s.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = foldUnit(s[i].unicode());
    return result;
}

} // namespace text
