#include "text/Utf8.h"

#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>

namespace {

bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence that starts at p, a byte of at least 0x80, with n bytes
// left; 0 when the sequence is malformed or cut off. The ranges of the second byte follow the
// table of well-formed sequences in the Unicode standard (chapter 3, table 3-7).
qsizetype multiByteSequenceLength(const unsigned char* p, qsizetype n) noexcept {
    const unsigned char lead = p[0];
    unsigned char low = 0x80, high = 0xBF;
    qsizetype length;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (length > n || p[1] < low || p[1] > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k)
        if (!isContinuation(p[k]))
            return 0;
    return length;
}

// Whether the eight bytes at p are all ASCII.
bool eightAscii(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

constexpr qsizetype BlockBytes = 16;

#if defined(__SSE2__)
// A block of BlockBytes bytes that starts a sequence and holds only ASCII and two-byte sequences
// (Cyrillic, Greek, Latin letters with marks), classified sixteen bytes at a time with no branch
// that depends on the text.
struct TwoByteBlock {
    __m128i bytes;
    __m128i lead;              // 0xFF at each lead byte
    unsigned leadBits;         // bit k set when byte k is a lead byte
    unsigned continuationBits; // bit k set when byte k is a continuation byte
    qsizetype length = 0;      // BlockBytes, one more when the block ends with a lead byte; 0
                               // when the block holds anything else
};

// Reads one byte past the block. Whether the block ends with a lead byte, and so takes one byte
// more, depends on the text. Predicted branches on it: the processor guesses where the next block
// starts and runs on, which suits the check, whose blocks are quick. Computed finds the length
// without a branch, so no guess goes wrong, which suits decoding, whose work on a block hides the
// wait for the length.
enum class EndOfBlock { Predicted, Computed };

template <EndOfBlock End> TwoByteBlock twoByteBlockAt(const unsigned char* p) noexcept {
    TwoByteBlock block;
    block.bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes: continuation bytes 0x80-0xBF are below -64, lead bytes 0xC2-0xDF lie
    // within -62..-33, ASCII is not negative.
    const __m128i continuation = _mm_cmplt_epi8(block.bytes, _mm_set1_epi8(-64));
    block.lead = _mm_and_si128(_mm_cmpgt_epi8(block.bytes, _mm_set1_epi8(-63)),
                               _mm_cmplt_epi8(block.bytes, _mm_set1_epi8(-32)));
    block.continuationBits = unsigned(_mm_movemask_epi8(continuation));
    block.leadBits = unsigned(_mm_movemask_epi8(block.lead));
    const unsigned asciiBits = ~unsigned(_mm_movemask_epi8(block.bytes)) & 0xFFFF;
    const unsigned endsWithLead = (block.leadBits >> 15) & 1;
    const bool wellFormed = (asciiBits | block.leadBits | block.continuationBits) == 0xFFFF &&
                            block.continuationBits == ((block.leadBits << 1) & 0xFFFF);
    if constexpr (End == EndOfBlock::Predicted) {
        if (wellFormed && (!endsWithLead || (p[BlockBytes] & 0xC0) == 0x80))
            block.length = BlockBytes + endsWithLead;
    } else {
        const unsigned nextContinues = (p[BlockBytes] & 0xC0) == 0x80;
        const unsigned taken = unsigned(wellFormed) & (~endsWithLead | nextContinues) & 1;
        block.length = qsizetype(taken * (BlockBytes + endsWithLead));
    }
    return block;
}

// The code units of a block left-packed, the continuation bytes' lanes dropped: eight lanes at a
// time through SSSE3's byte shuffle, with for each set of lanes kept the shuffle that moves them
// to the front, where the processor has it (chosen once), else one lane after the other. Writes
// BlockBytes units at out whatever it keeps, which the caller leaves room for.
struct PackShuffles {
    alignas(16) std::array<std::array<unsigned char, 16>, 256> forKept{};
    PackShuffles() {
        for (unsigned kept = 0; kept < 256; ++kept) {
            std::array<unsigned char, 16>& shuffle = forKept[kept];
            shuffle.fill(0x80); // a lane of zeros
            for (unsigned lane = 0, to = 0; lane < 8; ++lane)
                if (kept & (1u << lane)) {
                    shuffle[2 * to] = static_cast<unsigned char>(2 * lane);
                    shuffle[2 * to + 1] = static_cast<unsigned char>(2 * lane + 1);
                    ++to;
                }
        }
    }
};
const PackShuffles packShuffles;

const bool packsWithShuffles = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}();

__attribute__((target("ssse3,popcnt"))) void packWithShuffles(__m128i low, __m128i high,
                                                              unsigned kept, char16_t*& out) {
    const auto* shuffles = reinterpret_cast<const __m128i*>(packShuffles.forKept.data());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(low, _mm_load_si128(shuffles + (kept & 0xFF))));
    out += __builtin_popcount(kept & 0xFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(high, _mm_load_si128(shuffles + (kept >> 8))));
    out += __builtin_popcount(kept >> 8);
}

void packUnits(__m128i low, __m128i high, unsigned kept, char16_t*& out) {
    if (packsWithShuffles) {
        packWithShuffles(low, high, kept, out);
        return;
    }
    alignas(16) char16_t units[BlockBytes];
    _mm_store_si128(reinterpret_cast<__m128i*>(units), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(units + 8), high);
    char16_t* o = out;
    for (qsizetype k = 0; k < BlockBytes; ++k) {
        *o = units[k];
        o += (kept >> k) & 1;
    }
    out = o;
}

// Writes the code units of a block at out: each lead byte combined with the byte after it, each
// ASCII byte as it is, continuation bytes dropped. Writes BlockBytes units: the text decoded so far
// never has more units than the bytes read, so they fit below the block's end.
void decodeTwoByteBlock(const TwoByteBlock& block, const unsigned char* p, char16_t*& out) {
    const __m128i following = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i zero = _mm_setzero_si128();
    const auto combine = [&](__m128i byteUnits, __m128i followingUnits, __m128i leadMask) {
        const __m128i twoByte =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(byteUnits, _mm_set1_epi16(0x1F)), 6),
                         _mm_and_si128(followingUnits, _mm_set1_epi16(0x3F)));
        return _mm_or_si128(_mm_and_si128(leadMask, twoByte),
                            _mm_andnot_si128(leadMask, byteUnits));
    };
    const __m128i low =
        combine(_mm_unpacklo_epi8(block.bytes, zero), _mm_unpacklo_epi8(following, zero),
                _mm_unpacklo_epi8(block.lead, block.lead));
    const __m128i high =
        combine(_mm_unpackhi_epi8(block.bytes, zero), _mm_unpackhi_epi8(following, zero),
                _mm_unpackhi_epi8(block.lead, block.lead));
    packUnits(low, high, ~block.continuationBits & 0xFFFF, out);
}
#endif

} // namespace

bool isMultiByteUtf8(QByteArrayView bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool multiByte = false;
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + BlockBytes < n) {
            if (const TwoByteBlock block = twoByteBlockAt<EndOfBlock::Predicted>(p + i);
                block.length > 0) {
                multiByte = multiByte || block.leadBits != 0;
                i += block.length;
                continue;
            }
        }
#endif
        if (i + 8 <= n && eightAscii(p + i)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = multiByteSequenceLength(p + i, n - i);
        if (length == 0)
            return false;
        multiByte = true;
        i += length;
    }
    return multiByte;
}

namespace {

// Decodes the sequence at p (n bytes left) to out and returns its length; 0 when it is malformed.
qsizetype decodeSequence(const unsigned char* p, qsizetype n, char16_t*& out) noexcept {
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        *out++ = lead;
        return 1;
    }
    const qsizetype length = multiByteSequenceLength(p, n);
    if (length == 2) {
        *out++ = char16_t(((lead & 0x1F) << 6) | (p[1] & 0x3F));
    } else if (length == 3) {
        *out++ = char16_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    } else if (length == 4) {
        const char32_t code =
            ((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        *out++ = QChar::highSurrogate(code);
        *out++ = QChar::lowSurrogate(code);
    }
    return length;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString text(n, Qt::Uninitialized); // never more code units than bytes
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    qsizetype i = 0;
    while (i < n) {
        if (i + BlockBytes < n) {
            if (eightAscii(p + i) && eightAscii(p + i + 8)) {
                for (qsizetype k = 0; k < BlockBytes; ++k)
                    out[k] = p[i + k];
                out += BlockBytes;
                i += BlockBytes;
                continue;
            }
#if defined(__SSE2__)
            if (const TwoByteBlock block = twoByteBlockAt<EndOfBlock::Computed>(p + i);
                block.length > 0) {
                decodeTwoByteBlock(block, p + i, out);
                i += block.length;
                continue;
            }
#endif
        }
        // Sequence by sequence up to the end of the block that the fast ways did not take.
        for (const qsizetype blockEnd = qMin(i + BlockBytes, n); i < blockEnd;) {
            const qsizetype length = decodeSequence(p + i, n - i, out);
            if (length == 0) {
                QStringDecoder qtDecoder(QStringConverter::Utf8,
                                         QStringConverter::Flag::Stateless |
                                             QStringConverter::Flag::ConvertInitialBom);
                return qtDecoder(bytes);
            }
            i += length;
        }
    }
    text.truncate(out - begin);
    return text;
}
