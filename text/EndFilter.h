#pragma once

#if defined(__SSE2__)

#include <QtGlobal>

#include <emmintrin.h>

#include <optional>
#include <vector>

// The places where a needle may match a text, sixteen bytes of text at a time: where the element
// at the place is one of those that stand for the needle's first unit, and the element where the
// needle would end one of those for its last unit. Elements are code units (char16_t) or the
// bytes of a single-byte code page (unsigned char). Used by the text searches of this folder.
template <typename Element> class EndFilter {
public:
    // Places per step, and mask bits per place.
    static constexpr qsizetype Places = 16 / sizeof(Element);
    static constexpr int BitsPerPlace = sizeof(Element);

    // No filter unless each end of the needle stands for one or two elements, as letters and
    // marks do. span: the needle's length less one.
    static std::optional<EndFilter> of(const std::vector<Element>& firstSources,
                                       const std::vector<Element>& lastSources, qsizetype span) {
        EndFilter filter;
        filter.span_ = span;
        if (!filter.take(firstSources, filter.first_) || !filter.take(lastSources, filter.last_))
            return std::nullopt;
        return filter;
    }

    // BitsPerPlace mask bits for each place in [at, at + Places) that passes; the text must hold
    // at + Places + span elements.
    [[nodiscard]] unsigned from(const Element* text, qsizetype at) const {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + span_));
        const __m128i first = _mm_or_si128(equal(starts, first_[0]), equal(starts, first_[1]));
        const __m128i last = _mm_or_si128(equal(ends, last_[0]), equal(ends, last_[1]));
        return unsigned(_mm_movemask_epi8(_mm_and_si128(first, last)));
    }
    [[nodiscard]] qsizetype span() const { return span_; }

    // The place of a mask's lowest or highest bit, and the mask without that place's bits.
    [[nodiscard]] static int lowestPlace(unsigned bits) {
        return __builtin_ctz(bits) / BitsPerPlace;
    }
    [[nodiscard]] static int highestPlace(unsigned bits) {
        return (31 - __builtin_clz(bits)) / BitsPerPlace;
    }
    [[nodiscard]] static unsigned without(unsigned bits, int place) {
        return bits & ~(((1u << BitsPerPlace) - 1) << (BitsPerPlace * place));
    }

private:
    static __m128i broadcast(Element element) {
        if constexpr (sizeof(Element) == 1)
            return _mm_set1_epi8(static_cast<char>(element));
        else
            return _mm_set1_epi16(static_cast<short>(element));
    }
    static __m128i equal(__m128i a, __m128i b) {
        if constexpr (sizeof(Element) == 1)
            return _mm_cmpeq_epi8(a, b);
        else
            return _mm_cmpeq_epi16(a, b);
    }
    static bool take(const std::vector<Element>& sources, __m128i (&elements)[2]) {
        if (sources.empty() || sources.size() > 2)
            return false;
        elements[0] = broadcast(sources.front());
        elements[1] = broadcast(sources.back());
        return true;
    }

    __m128i first_[2];
    __m128i last_[2];
    qsizetype span_ = 0;
};

#endif
