/*
 * Converts between single-byte code pages and UTF-16 through two lookup tables that the
 * SingleByteCodec constructor fills by asking iconv about each of the 256 byte values. Decoding
 * goes through decodeSingleBytes, a free function that works with any 256-entry table and takes
 * sixteen bytes at a time under SSE2. Encoding looks each unit up in the reverse table and turns
 * to iconv again only for units the page lacks. The ANSI page sits in one process-wide slot, and
 * windows1251() stands in while that slot is empty.
 */
#include "text/CodePage.h"

#include "text/Failure.h"
#include "text/Iconv.h"

#include <locale.h>

#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Zero-extending a byte gives the right unit only if this holds, so the SSE2 path depends on it.
bool keepsAscii(const std::array<char16_t, 256>& toUnicode) {
    for (unsigned b = 0; b < 0x80; ++b)
        if (toUnicode[b] != b)
            return false;
    return true;
}

// The offset that takes the bytes 0xC0-0xFF to their units where the code page maps those 64
// bytes onto 64 units in a row (Windows-1251: А-я), else none.
std::optional<char16_t> offsetOfUpperQuarter(const std::array<char16_t, 256>& toUnicode) {
    // For Windows-1251, 0xC0 maps to U+0410 and 0xFF to U+044F, so the offset is 0x0410 - 0xC0 =
    // 0x350.
    for (unsigned b = 0xC0; b < 0x100; ++b)
        if (toUnicode[b] != toUnicode[0xC0] + (b - 0xC0))
            return std::nullopt;
    return char16_t(toUnicode[0xC0] - 0xC0);
}
#endif

// Transliteration follows the LC_CTYPE locale of the calling thread; C.UTF-8 gives the same
// replacements on every machine (é -> e), whatever the user's locale.
class TransliterationLocale {
public:
    TransliterationLocale() {
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (locale)
            previous_ = uselocale(locale);
    }
    // A copy would restore the thread's locale a second time, so copying is ruled out.
    TransliterationLocale(const TransliterationLocale&) = delete;
    TransliterationLocale& operator=(const TransliterationLocale&) = delete;
    ~TransliterationLocale() {
        // Null when newlocale or uselocale failed; then there is nothing to restore.
        if (previous_)
            uselocale(previous_);
    }

private:
    locale_t previous_ = nullptr;
};

std::unique_ptr<SingleByteCodec>& ansiSlot() {
    static std::unique_ptr<SingleByteCodec> codec;
    return codec;
}

} // namespace

SingleByteCodec::SingleByteCodec(const QByteArray& iconvName)
    : name_(iconvName), fromUnicode_(65536, -1) {
    Iconv decoder("UTF-16LE", iconvName.constData());
    if (!decoder.ok())
        throw Failure(QStringLiteral("Unknown code page: %1").arg(QString::fromLatin1(iconvName)));
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        char out[8];
        size_t outSize = sizeof out;
        char16_t unit = char16_t(b);
        // Only a result of exactly one UTF-16 unit is taken; otherwise the unit keeps the byte's
        // own value.
        if (decoder.convert(&in, 1, out, outSize) && outSize == 2)
            unit = char16_t(static_cast<unsigned char>(out[0]) |
                            (static_cast<unsigned char>(out[1]) << 8));
        toUnicode_[b] = unit;
    }
    // Runs downwards so that, where two bytes share a unit, the lower byte is written last and
    // wins.
    for (int b = 255; b >= 0; --b)
        fromUnicode_[toUnicode_[b]] = static_cast<short>(b);
}

QString SingleByteCodec::decode(QByteArrayView bytes) const {
    return decodeSingleBytes(bytes, toUnicode_);
}

QByteArray SingleByteCodec::encode(QStringView text) const {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const short b = fromUnicode_[unit];
        // Exactly one byte is written per unit, so positions in the text and in the bytes agree.
        bytes[i] = b >= 0 ? static_cast<char>(b) : transliterate(unit);
    }
    return bytes;
}

char SingleByteCodec::transliterate(char16_t unit) const {
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return '?';
    TransliterationLocale locale;
    Iconv encoder((name_ + "//TRANSLIT").constData(), "UTF-16LE");
    const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char out[16];
    size_t outSize = sizeof out;
    // A longer replacement, such as three dots, is refused because encode has room for one byte.
    if (encoder.ok() && encoder.convert(in, 2, out, outSize) && outSize == 1)
        return out[0];
    return '?';
}

const SingleByteCodec& windows1251() {
    static const SingleByteCodec codec("WINDOWS-1251");
    return codec;
}

const SingleByteCodec& ansiCodePage() {
    const auto& codec = ansiSlot();
    return codec ? *codec : windows1251();
}

bool setAnsiCodePage(const QByteArray& iconvName) {
    try {
        // The new codec is complete before the slot changes, so a throw leaves the old one in
        // place. Success destroys the old codec, and references to it from ansiCodePage() with it.
        ansiSlot() = std::make_unique<SingleByteCodec>(iconvName);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

QString decodeSingleBytes(QByteArrayView bytes, const std::array<char16_t, 256>& toUnicode) {
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // In a code page that keeps ASCII, sixteen bytes at a time where they are ASCII, or ASCII and
    // the upper quarter of a page that maps it in a row: markup, and Russian text without ё,
    // quotes or dashes.
    const bool asciiKept = keepsAscii(toUnicode);
    const std::optional<char16_t> offset = offsetOfUpperQuarter(toUnicode);
    const __m128i zero = _mm_setzero_si128();
    const __m128i below0xC0 = _mm_set1_epi8(-64); // as signed bytes: 0x80-0xBF are below -64
    for (; asciiKept && i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i low = _mm_unpacklo_epi8(block, zero);
        __m128i high = _mm_unpackhi_epi8(block, zero);
        if (_mm_movemask_epi8(block) != 0) {
            // ASCII bytes are positive when signed and pass this test; one byte in 0x80-0xBF, or a
            // page without an offset, sends the whole block through the table.
            if (!offset || _mm_movemask_epi8(_mm_cmplt_epi8(block, below0xC0)) != 0) {
                for (qsizetype k = i; k < i + 16; ++k)
                    out[k] = toUnicode[in[k]];
                continue;
            }
            const __m128i upper = _mm_cmplt_epi8(block, zero); // 0xC0-0xFF here
            const __m128i add = _mm_set1_epi16(short(*offset));
            // Doubling each mask byte gives a 16-bit mask, so the offset is added to upper-quarter
            // units and ASCII units get zero.
            low = _mm_add_epi16(low, _mm_and_si128(_mm_unpacklo_epi8(upper, upper), add));
            high = _mm_add_epi16(high, _mm_and_si128(_mm_unpackhi_epi8(upper, upper), add));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
    }
#endif
    // Takes what the blocks left over, the last 3 of 35 bytes for example, or the whole input when
    // no block was run.
    for (; i < size; ++i)
        out[i] = toUnicode[in[i]];
    return text;
}
