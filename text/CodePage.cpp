/*
 * Converts between UTF-16 and single-byte code pages through two lookup tables that the
 * constructor fills from iconv. Decoding is then one array read per byte and encoding one per code
 * unit, with iconv opened again only for a unit the page lacks. The process-wide ANSI codec sits
 * in a slot that falls back to Windows-1251 while empty.
 */
#include "text/CodePage.h"

#include "text/Failure.h"
#include "text/Iconv.h"

#include <locale.h>

#include <memory>

namespace {

// Transliteration follows the LC_CTYPE locale of the calling thread; C.UTF-8 gives the same
// replacements on every machine (é -> e), whatever the user's locale.
class TransliterationLocale {
public:
    TransliterationLocale() {
        // Made once and kept for the process; if that fails, previous_ stays null and the thread
        // keeps its own locale.
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (locale)
            previous_ = uselocale(locale);
    }
    TransliterationLocale(const TransliterationLocale&) = delete;
    TransliterationLocale& operator=(const TransliterationLocale&) = delete;
    ~TransliterationLocale() {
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
        // Only a result of exactly one UTF-16 unit replaces the byte's own value. The low byte
        // comes first, so 0x10 0x04 gives U+0410.
        if (decoder.convert(&in, 1, out, outSize) && outSize == 2)
            unit = char16_t(static_cast<unsigned char>(out[0]) |
                            (static_cast<unsigned char>(out[1]) << 8));
        toUnicode_[b] = unit;
    }
    // Going down lets the lowest byte win when several decode to the same unit.
    for (int b = 255; b >= 0; --b)
        fromUnicode_[toUnicode_[b]] = static_cast<short>(b);
}

QString SingleByteCodec::decode(QByteArrayView bytes) const {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = toUnicode_[static_cast<unsigned char>(bytes[i])];
    return text;
}

QByteArray SingleByteCodec::encode(QStringView text) const {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const short b = fromUnicode_[unit];
        bytes[i] = b >= 0 ? static_cast<char>(b) : transliterate(unit);
    }
    return bytes;
}

char SingleByteCodec::transliterate(char16_t unit) const {
    // A surrogate is half a character, so a pair becomes two question marks.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return '?';
    TransliterationLocale locale;
    Iconv encoder((name_ + "//TRANSLIT").constData(), "UTF-16LE");
    const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char out[16];
    size_t outSize = sizeof out;
    // A longer replacement would break the one byte per code unit that encode sized its result
    // for.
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
        // The constructor throws before the assignment, so a failure leaves the slot alone;
        // success destroys the former codec, ending references taken from ansiCodePage.
        ansiSlot() = std::make_unique<SingleByteCodec>(iconvName);
        return true;
    } catch (const Failure&) {
        return false;
    }
}
