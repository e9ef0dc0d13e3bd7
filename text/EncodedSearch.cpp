#include "text/EncodedSearch.h"

#include "text/StrUtils.h"

#include <array>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What each of the 256 bytes decodes to, and that code unit upper-cased as PosText compares.
struct DecodedBytes {
    explicit DecodedBytes(const SingleByteCodec& codec) {
        for (int b = 0; b < 256; ++b) {
            unit[std::size_t(b)] = codec.unit(static_cast<unsigned char>(b));
            upper[std::size_t(b)] = upperUnit(unit[std::size_t(b)]);
        }
    }
    std::array<char16_t, 256> unit{};
    std::array<char16_t, 256> upper{};
};

bool matchesUpperCasedAt(const DecodedBytes& decoded, QStringView upperNeedle,
                         const unsigned char* at) {
    for (qsizetype k = 0; k < upperNeedle.size(); ++k)
        if (decoded.upper[at[k]] != upperNeedle[k].unicode())
            return false;
    return true;
}

#if defined(__SSE2__)
// Places where a needle may match, sixteen places at a time: where the byte at the place
// upper-cases to the needle's first unit and the one at its end to its last. Only for needles
// whose end units each come from one or two bytes, as letters and marks do.
class EndByteFilter {
public:
    static std::optional<EndByteFilter> of(const DecodedBytes& decoded, QStringView upperNeedle) {
        EndByteFilter filter;
        filter.span_ = upperNeedle.size() - 1;
        if (!bytesOf(decoded, upperNeedle.front().unicode(), filter.first_) ||
            !bytesOf(decoded, upperNeedle.back().unicode(), filter.last_))
            return std::nullopt;
        return filter;
    }
    // One mask bit for each place in [at, at + 16) that passes; bytes must hold
    // at + 16 + span of them.
    [[nodiscard]] unsigned sixteenFrom(const unsigned char* bytes, qsizetype at) const {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + span_));
        const __m128i first =
            _mm_or_si128(_mm_cmpeq_epi8(starts, first_[0]), _mm_cmpeq_epi8(starts, first_[1]));
        const __m128i last =
            _mm_or_si128(_mm_cmpeq_epi8(ends, last_[0]), _mm_cmpeq_epi8(ends, last_[1]));
        return unsigned(_mm_movemask_epi8(_mm_and_si128(first, last)));
    }
    [[nodiscard]] qsizetype span() const { return span_; }

private:
    static bool bytesOf(const DecodedBytes& decoded, char16_t upper, __m128i (&bytes)[2]) {
        int count = 0;
        for (int b = 0; b < 256; ++b)
            if (decoded.upper[std::size_t(b)] == upper) {
                if (count == 2)
                    return false;
                bytes[count++] = _mm_set1_epi8(static_cast<char>(b));
            }
        if (count == 0)
            return false;
        if (count == 1)
            bytes[1] = bytes[0];
        return true;
    }

    __m128i first_[2];
    __m128i last_[2];
    qsizetype span_ = 0;
};
#endif

// 0-based index of the first place where the bytes, decoded and upper-cased, equal upperNeedle;
// -1 when none.
qsizetype firstIndexOfUpperCased(const DecodedBytes& decoded, QStringView upperNeedle,
                                 QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = upperNeedle.size();
    qsizetype at = 0;
#if defined(__SSE2__)
    if (const auto filter = EndByteFilter::of(decoded, upperNeedle))
        for (; at + 16 + filter->span() <= bytes.size(); at += 16)
            for (unsigned bits = filter->sixteenFrom(data, at); bits != 0; bits &= bits - 1)
                if (matchesUpperCasedAt(decoded, upperNeedle, data + at + __builtin_ctz(bits)))
                    return at + __builtin_ctz(bits);
#endif
    for (; at + n <= bytes.size(); ++at)
        if (matchesUpperCasedAt(decoded, upperNeedle, data + at))
            return at;
    return -1;
}

// 0-based index of the last such place; -1 when none.
qsizetype lastIndexOfUpperCased(const DecodedBytes& decoded, QStringView upperNeedle,
                                QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype at = bytes.size() - upperNeedle.size(); // the last place still to look at
#if defined(__SSE2__)
    if (const auto filter = EndByteFilter::of(decoded, upperNeedle))
        for (; at >= 15; at -= 16)
            for (unsigned bits = filter->sixteenFrom(data, at - 15); bits != 0;) {
                // The highest bit is the place nearest the end.
                const int place = 31 - __builtin_clz(bits);
                if (matchesUpperCasedAt(decoded, upperNeedle, data + at - 15 + place))
                    return at - 15 + place;
                bits &= ~(1u << place);
            }
#endif
    for (; at >= 0; --at)
        if (matchesUpperCasedAt(decoded, upperNeedle, data + at))
            return at;
    return -1;
}

} // namespace

int PosTextInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec) {
    if (sub.isEmpty() || bytes.isEmpty() || sub.size() > bytes.size())
        return 0;
    return static_cast<int>(firstIndexOfUpperCased(DecodedBytes(codec), upperUnits(sub), bytes)) +
           1;
}

int LastPosTextInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec) {
    if (sub.isEmpty())
        return 0;
    const DecodedBytes decoded(codec);
    const QString upperSub = upperUnits(sub);
    // Only the text before the first U+0000 counts, looked for only before the end of what the
    // search found, as LastPosText does.
    while (bytes.size() >= sub.size()) {
        const qsizetype at = lastIndexOfUpperCased(decoded, upperSub, bytes);
        if (at < 0)
            return 0;
        qsizetype nul = 0;
        while (nul < at + sub.size() && decoded.unit[static_cast<unsigned char>(bytes[nul])] != 0)
            ++nul;
        if (nul == at + sub.size())
            return static_cast<int>(at) + 1;
        bytes = bytes.first(nul);
    }
    return 0;
}

int posInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec, int start) {
    if (sub.isEmpty() || bytes.isEmpty() || start < 1 || bytes.size() - (start - 1) < sub.size())
        return 0;
    const DecodedBytes decoded(codec);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype at = start - 1; at + sub.size() <= bytes.size(); ++at) {
        qsizetype k = 0;
        while (k < sub.size() && decoded.unit[data[at + k]] == sub[k].unicode())
            ++k;
        if (k == sub.size())
            return static_cast<int>(at) + 1;
    }
    return 0;
}
