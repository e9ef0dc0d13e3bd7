#include "text/CaseInsensitiveSearch.h"

#include "text/CaseMapping.h"
#include "text/EndFilter.h"

#include <optional>
#include <span>
#include <vector>

namespace {

// The places where s, upper-cased, may match a needle starting with the upper-case unit first:
// the next occurrence of any code unit that upper-cases to it, each found with Qt's vectorised
// search for one character.
class CandidateStarts {
public:
    CandidateStarts(QStringView s, char16_t first, qsizetype from) : s_(s) {
        for (const char16_t unit : text::unitsUpperCasedTo(first))
            units_.push_back({unit, s.indexOf(QChar(unit), from)});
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
    const auto& upper = text::upperCaseTable();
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
    const auto sourcesOf = [](char16_t upper) {
        const std::span<const char16_t> units = text::unitsUpperCasedTo(upper);
        return std::vector<char16_t>(units.begin(), units.end());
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

} // namespace

namespace text {

// The scan runs backwards from the end, so a match near the end is found at once.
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
    const auto& upper = text::upperCaseTable();
    for (; at >= 0; --at)
        if (upper[s[at].unicode()] == first && matchesUpperCasedAt(upperNeedle, s, at))
            return at;
    return -1;
}

qsizetype indexOfUpperCased(QStringView upperNeedle, QStringView s, qsizetype from) {
    if (upperNeedle.isEmpty())
        return from <= s.size() ? qMax<qsizetype>(from, 0) : -1;
    if (from > s.size())
        return -1;
    return firstIndexOfUpperCased(upperNeedle, s, qMax<qsizetype>(from, 0));
}

} // namespace text
