/*
 * Finds a needle by testing its two end units first and comparing the units between only where
 * both match. Empty and one-unit needles are answered up front, so the rest can rely on n >= 2.
 * With SSE2, blocks of eight places run while both loads fit in the text; the scalar loop then
 * takes the places left, or all of them without SSE2.
 */
#include "text/SubstringSearch.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

qsizetype indexOfExact(QStringView needle, QStringView s, qsizetype from) noexcept {
    const qsizetype n = needle.size();
    if (from > s.size())
        return -1;
    if (n == 0)
        return from;
    if (n == 1)
        return s.indexOf(needle[0], from);
    const auto* text = reinterpret_cast<const char16_t*>(s.data());
    const auto* wanted = reinterpret_cast<const char16_t*>(needle.data());
    const auto matchesAt = [&](qsizetype at) {
        return std::equal(wanted + 1, wanted + n - 1, text + at + 1);
    };
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(wanted[0]));
    const __m128i last = _mm_set1_epi16(short(wanted[n - 1]));
    for (; at + 8 + n - 1 <= s.size(); at += 8) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + n - 1));
        // Two mask bits per place where both the first and the last unit match.
        unsigned both = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(starts, first), _mm_cmpeq_epi16(ends, last))));
        // A matching place sets two adjacent bits, so both are cleared per round: mask 0x00C0
        // gives ctz 6, place 3.
        for (; both != 0; both &= both - 1, both &= both - 1) {
            const qsizetype candidate = at + __builtin_ctz(both) / 2;
            if (matchesAt(candidate))
                return candidate;
        }
    }
#endif
    for (; at + n <= s.size(); ++at)
        if (text[at] == wanted[0] && text[at + n - 1] == wanted[n - 1] && matchesAt(at))
            return at;
    return -1;
}
