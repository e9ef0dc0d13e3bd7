/*
 * Searches code-page bytes by comparing what each byte decodes to with the needle's code units;
 * the needle is not encoded, so a character the page lacks cannot match a substitute byte. The two
 * case-insensitive searches upper-case the needle once and use an SSE2 filter to pick candidate
 * places, which are then compared in full. A plain loop takes the places left over, or all of them
 * when there is no filter. Internal indices are 0-based with -1 for none, and the public functions
 * return them plus one.
 */
#include "text/EncodedSearch.h"

#include "text/CaseInsensitiveSearch.h"
#include "text/CaseMapping.h"
#include "text/EndFilter.h"
#include "text/Positions.h"

#include <array>
#include <optional>
#include <vector>

namespace {

// What each of the 256 bytes decodes to, and that code unit upper-cased as PosText compares.
struct DecodedBytes {
    explicit DecodedBytes(const SingleByteCodec& codec) {
        for (int b = 0; b < 256; ++b) {
            unit[std::size_t(b)] = codec.unit(static_cast<unsigned char>(b));
            upper[std::size_t(b)] = text::upperUnit(unit[std::size_t(b)]);
        }
    }
    std::array<char16_t, 256> unit{};
    std::array<char16_t, 256> upper{};
};

// The needle must be upper-cased already, and the caller guarantees that upperNeedle.size() bytes
// are readable from at.
bool matchesUpperCasedAt(const DecodedBytes& decoded, QStringView upperNeedle,
                         const unsigned char* at) {
    for (qsizetype k = 0; k < upperNeedle.size(); ++k)
        if (decoded.upper[at[k]] != upperNeedle[k].unicode())
            return false;
    return true;
}

#if defined(__SSE2__)
// The filter for an upper-cased needle: the bytes that upper-case to each of its ends.
std::optional<EndFilter<unsigned char>> endFilterOf(const DecodedBytes& decoded,
                                                    QStringView upperNeedle) {
    const auto bytesOf = [&](char16_t upper) {
        std::vector<unsigned char> bytes;
        for (int b = 0; b < 256; ++b)
            if (decoded.upper[std::size_t(b)] == upper)
                bytes.push_back(static_cast<unsigned char>(b));
        return bytes;
    };
    // The needle must not be empty here. An end that no byte, or more than two bytes, upper-case
    // to yields no filter, and the caller scans place by place.
    return EndFilter<unsigned char>::of(bytesOf(upperNeedle.front().unicode()),
                                        bytesOf(upperNeedle.back().unicode()),
                                        upperNeedle.size() - 1);
}
#endif

// 0-based index of the first place where the bytes, decoded and upper-cased, equal upperNeedle;
// -1 when none.
qsizetype firstIndexOfUpperCased(const DecodedBytes& decoded, QStringView upperNeedle,
                                 QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = upperNeedle.size();
    qsizetype at = 0;
#if defined(__SSE2__)
    // The bound keeps both 16-byte loads inside the data. With 40 bytes and a needle of 3, blocks
    // start at 0 and 16, and the loop below takes 32 to 37.
    if (const auto filter = endFilterOf(decoded, upperNeedle))
        for (; at + filter->Places + filter->span() <= bytes.size(); at += filter->Places)
            for (unsigned bits = filter->from(data, at); bits != 0;) {
                const int place = filter->lowestPlace(bits);
                if (matchesUpperCasedAt(decoded, upperNeedle, data + at + place))
                    return at + place;
                bits = filter->without(bits, place);
            }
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
    // Each block ends at place at, so its loads stop where a needle there would end. With 40 bytes
    // and a needle of 3, blocks cover 22 to 37 and 6 to 21, leaving 5 down to 0 to the loop below.
    if (const auto filter = endFilterOf(decoded, upperNeedle))
        for (const qsizetype step = filter->Places; at >= step - 1; at -= step)
            for (unsigned bits = filter->from(data, at - (step - 1)); bits != 0;) {
                // The highest place is the one nearest the end.
                const int place = filter->highestPlace(bits);
                if (matchesUpperCasedAt(decoded, upperNeedle, data + at - (step - 1) + place))
                    return at - (step - 1) + place;
                bits = filter->without(bits, place);
            }
#endif
    for (; at >= 0; --at)
        if (matchesUpperCasedAt(decoded, upperNeedle, data + at))
            return at;
    return -1;
}

} // namespace

int posTextInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec) {
    // An empty needle must return here, since the filter reads its first and last unit.
    if (sub.isEmpty() || bytes.isEmpty() || sub.size() > bytes.size())
        return 0;
    return static_cast<int>(
               firstIndexOfUpperCased(DecodedBytes(codec), text::upperUnits(sub), bytes)) +
           1;
}

int lastPosTextInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec) {
    if (sub.isEmpty())
        return 0;
    const DecodedBytes decoded(codec);
    const QString upperSub = text::upperUnits(sub);
    // Only the text before the first U+0000 counts, looked for only before the end of what the
    // search found, as LastPosText does.
    while (bytes.size() >= sub.size()) {
        const qsizetype at = lastIndexOfUpperCased(decoded, upperSub, bytes);
        if (at < 0)
            return 0;
        // For "ab", U+0000, "ab" and the needle "ab", the match at 3 lies behind the zero at 2;
        // the text is cut to 2 bytes and the second search finds 0, returned as 1.
        qsizetype nul = 0;
        while (nul < at + sub.size() && decoded.unit[static_cast<unsigned char>(bytes[nul])] != 0)
            ++nul;
        if (nul == at + sub.size())
            return static_cast<int>(at) + 1;
        // No U+0000 is left after this cut, so the next round is the last.
        bytes = bytes.first(nul);
    }
    return 0;
}

int posInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec, int start) {
    if (sub.isEmpty() || bytes.isEmpty() || start < 1 || bytes.size() - (start - 1) < sub.size())
        return 0;
    const DecodedBytes decoded(codec);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Compares unit, not upper, so case counts. Looking for "ab" in "abab" from start 2 skips
    // index 0 and gives 3.
    for (qsizetype at = start - 1; at + sub.size() <= bytes.size(); ++at) {
        qsizetype k = 0;
        while (k < sub.size() && decoded.unit[data[at + k]] == sub[k].unicode())
            ++k;
        if (k == sub.size())
            return static_cast<int>(at) + 1;
    }
    return 0;
}
