#include "text/StrUtils.h"

#include "text/EndFilter.h"
#include "text/SubstringSearch.h"

#include <QChar>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A per-unit mapping of the Unicode tables for every code unit, computed once: searches and keys
// look each unit up instead of calling into the Unicode tables.
template <char32_t (*Mapping)(char32_t) noexcept> const std::array<char16_t, 65536>& unitTable() {
    static const auto table = [] {
        auto result = std::make_unique<std::array<char16_t, 65536>>();
        for (char32_t c = 0; c < 65536; ++c)
            (*result)[c] = static_cast<char16_t>(Mapping(c));
        return result;
    }();
    return *table;
}

// The simple upper-case mapping and the simple case folding of every code unit.
const std::array<char16_t, 65536>& upperTable() {
    return unitTable<QChar::toUpper>();
}

char16_t foldUnit(char16_t c) noexcept {
    return unitTable<QChar::toCaseFolded>()[c];
}

QStringView upToFirstNul(QStringView s) {
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

// The inverse of the table: for every code unit u, the code units whose upper-case form is u.
struct UpperCaseSources {
    std::vector<int> start =
        std::vector<int>(65537, 0); // the sources of u: [start[u], start[u + 1])
    std::vector<char16_t> units = std::vector<char16_t>(65536);
};

const UpperCaseSources& upperCaseSources() {
    static const auto sources = [] {
        auto result = std::make_unique<UpperCaseSources>();
        const auto& upper = upperTable();
        for (char32_t c = 0; c < 65536; ++c)
            ++result->start[upper[c] + 1];
        for (std::size_t u = 1; u < result->start.size(); ++u)
            result->start[u] += result->start[u - 1];
        std::vector<int> filled(result->start.begin(), result->start.end() - 1);
        for (char32_t c = 0; c < 65536; ++c)
            result->units[std::size_t(filled[upper[c]]++)] = char16_t(c);
        return result;
    }();
    return *sources;
}

// The places where s, upper-cased, may match a needle starting with the upper-case unit first:
// the next occurrence of any code unit that upper-cases to it, each found with Qt's vectorised
// search for one character.
class CandidateStarts {
public:
    CandidateStarts(QStringView s, char16_t first, qsizetype from) : s_(s) {
        const UpperCaseSources& sources = upperCaseSources();
        for (int k = sources.start[first]; k < sources.start[first + 1]; ++k)
            units_.push_back({sources.units[std::size_t(k)],
                              s.indexOf(QChar(sources.units[std::size_t(k)]), from)});
    }
    // The smallest candidate at or after the last one taken, or -1.
    [[nodiscard]] qsizetype next() {
        qsizetype best = -1;
        for (const Unit& unit : units_)
            if (unit.next >= 0 && (best < 0 || unit.next < best))
                best = unit.next;
        for (Unit& unit : units_)
            if (unit.next == best && best >= 0)
                unit.next = s_.indexOf(QChar(unit.unit), best + 1);
        return best;
    }

private:
    struct Unit {
        char16_t unit;
        qsizetype next;
    };
    QStringView s_;
    std::vector<Unit> units_;
};

bool matchesUpperCasedAt(QStringView upperNeedle, QStringView s, qsizetype at) {
    const auto& upper = upperTable();
    if (at + upperNeedle.size() > s.size())
        return false;
    for (qsizetype j = 0; j < upperNeedle.size(); ++j)
        if (upper[s[at + j].unicode()] != upperNeedle[j].unicode())
            return false;
    return true;
}

#if defined(__SSE2__)
// The filter for an upper-cased needle: the code units that upper-case to each of its ends.
std::optional<EndFilter<char16_t>> endFilterOf(QStringView upperNeedle) {
    const UpperCaseSources& sources = upperCaseSources();
    const auto sourcesOf = [&](char16_t upper) {
        return std::vector<char16_t>(sources.units.begin() + sources.start[upper],
                                     sources.units.begin() + sources.start[upper + 1]);
    };
    return EndFilter<char16_t>::of(sourcesOf(upperNeedle.front().unicode()),
                                   sourcesOf(upperNeedle.back().unicode()), upperNeedle.size() - 1);
}
#endif

// 0-based index of the first place at or after from where s, upper-cased, equals upperNeedle;
// -1 when none.
qsizetype firstIndexOfUpperCased(QStringView upperNeedle, QStringView s, qsizetype from) {
    const qsizetype n = upperNeedle.size();
    qsizetype at = from;
#if defined(__SSE2__)
    // The filter pays off only over more than a step of text.
    if (const auto filter = s.size() - at >= 32 + n ? endFilterOf(upperNeedle) : std::nullopt) {
        const auto* units = reinterpret_cast<const char16_t*>(s.data());
        for (; at + filter->Places + filter->span() <= s.size(); at += filter->Places)
            for (unsigned bits = filter->from(units, at); bits != 0;) {
                const int place = filter->lowestPlace(bits);
                if (matchesUpperCasedAt(upperNeedle, s, at + place))
                    return at + place;
                bits = filter->without(bits, place);
            }
    }
#endif
    CandidateStarts starts(s, upperNeedle[0].unicode(), at);
    for (qsizetype candidate; (candidate = starts.next()) >= 0;) {
        if (candidate + n > s.size())
            return -1;
        if (matchesUpperCasedAt(upperNeedle, s, candidate))
            return candidate;
    }
    return -1;
}

// 0-based index of the last place where s, upper-cased, equals upperNeedle; -1 when none. The
// scan runs backwards from the end, so a match near the end is found at once.
qsizetype lastIndexOfUpperCased(QStringView upperNeedle, QStringView s) {
    const char16_t first = upperNeedle[0].unicode();
    qsizetype at = s.size() - upperNeedle.size(); // the last place still to look at
#if defined(__SSE2__)
    if (const auto filter = at >= 32 ? endFilterOf(upperNeedle) : std::nullopt) {
        const auto* units = reinterpret_cast<const char16_t*>(s.data());
        for (const qsizetype step = filter->Places; at >= step - 1; at -= step)
            for (unsigned bits = filter->from(units, at - (step - 1)); bits != 0;) {
                // The highest place is the one nearest the end.
                const int place = filter->highestPlace(bits);
                if (matchesUpperCasedAt(upperNeedle, s, at - (step - 1) + place))
                    return at - (step - 1) + place;
                bits = filter->without(bits, place);
            }
    }
#endif
    const auto& upper = upperTable();
    for (; at >= 0; --at)
        if (upper[s[at].unicode()] == first && matchesUpperCasedAt(upperNeedle, s, at))
            return at;
    return -1;
}

} // namespace

int pos(QStringView sub, QStringView s, int start) {
    if (sub.isEmpty() || s.isEmpty() || start < 1)
        return 0;
    if (s.size() - (start - 1) < sub.size())
        return 0;
    return static_cast<int>(indexOfExact(sub, s, start - 1)) + 1;
}

QString copyText(QStringView s, qsizetype start, qsizetype count) {
    if (start < 1)
        start = 1;
    if (count <= 0 || start > s.size())
        return {};
    return s.mid(start - 1, qMin(count, s.size() - (start - 1))).toString();
}

QString copyFrom(QStringView s, qsizetype start) {
    return copyText(s, start, s.size());
}

int PosText(QStringView sub, QStringView s) {
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    return static_cast<int>(indexOfUpperCased(upperUnits(sub), s, 0)) + 1;
}

int LastPos(QStringView sub, QStringView s) {
    s = upToFirstNul(s);
    if (sub.isEmpty() || s.size() < sub.size())
        return 0;
    // The search starts at the last place sub fits: Qt 6.4 reads past the end of a view when
    // asked to start at its size.
    return static_cast<int>(s.lastIndexOf(sub, s.size() - sub.size())) + 1;
}

int LastPosText(QStringView sub, QStringView s) {
    if (sub.isEmpty())
        return 0;
    const QString upperSub = upperUnits(sub);
    // Only the text before the first U+0000 counts. The search runs over the whole text and
    // then looks for a U+0000 only before the end of what it found, most often near the start.
    while (s.size() >= sub.size()) {
        const qsizetype at = lastIndexOfUpperCased(upperSub, s);
        if (at < 0)
            return 0;
        const qsizetype nul = s.first(at + sub.size()).indexOf(QChar(0));
        if (nul < 0)
            return static_cast<int>(at) + 1;
        s = s.first(nul);
    }
    return 0;
}

int LastPosWithin(QStringView sub, QStringView s, int n) {
    return LastPos(sub, s.left(qMax(n, 0)));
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

QString trimBlanks(QStringView s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first].unicode() <= 0x20)
        ++first;
    while (last > first && s[last - 1].unicode() <= 0x20)
        --last;
    return s.mid(first, last - first).toString();
}

QString replaceAll(const QString& s, QStringView from, QStringView to) {
    if (from.isEmpty())
        return s;
    QString result = s;
    result.replace(from.toString(), to.toString(), Qt::CaseSensitive);
    return result;
}

char16_t upperUnit(char16_t c) noexcept {
    return upperTable()[c];
}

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

QString replaceLineBreaks(QStringView s, QStringView replacement) {
    QString result;
    result.reserve(s.size());
    for (qsizetype at = 0; at < s.size();) {
        // The run up to the next line break as it is, then the replacement for the break.
        qsizetype end = at;
        while (end < s.size() && s[end] != u'\r' && s[end] != u'\n')
            ++end;
        result += s.sliced(at, end - at);
        if (end < s.size())
            result += replacement;
        at = end + 1;
    }
    return result;
}

qsizetype indexOfUpperCased(QStringView upperNeedle, QStringView s, qsizetype from) {
    if (upperNeedle.isEmpty())
        return from <= s.size() ? qMax<qsizetype>(from, 0) : -1;
    if (from > s.size())
        return -1;
    return firstIndexOfUpperCased(upperNeedle, s, qMax<qsizetype>(from, 0));
}

bool sameText(QStringView a, QStringView b) noexcept {
    if (a.size() != b.size())
        return false;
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
