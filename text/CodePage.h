#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// A single-byte code page built from glibc's iconv tables. Decoding gives exactly one character
// per byte for all 256 byte values: a byte the code page leaves undefined gives the code unit of
// the same value, so decoding and encoding again gives back the same bytes. Encoding replaces a
// character the page cannot hold by a similar one where transliteration gives a single one,
// else by "?". Immutable after construction; safe to share between threads.
class SingleByteCodec {
public:
    // Throws Failure when iconv does not know the code page.
    explicit SingleByteCodec(const QByteArray& iconvName);

    [[nodiscard]] const QByteArray& name() const { return name_; }
    // The code unit a byte decodes to.
    [[nodiscard]] char16_t unit(unsigned char byte) const { return toUnicode_[byte]; }
    [[nodiscard]] QString decode(QByteArrayView bytes) const;
    [[nodiscard]] QByteArray encode(QStringView text) const;

private:
    [[nodiscard]] char transliterate(char16_t unit) const;

    QByteArray name_;
    std::array<char16_t, 256> toUnicode_{};
    std::vector<short> fromUnicode_; // 65536 entries, -1 where the page has no byte
};

// bytes decoded one code unit per byte through toUnicode, the units of the 256 byte values.
[[nodiscard]] QString decodeSingleBytes(QByteArrayView bytes,
                                        const std::array<char16_t, 256>& toUnicode);

// Windows-1251, the code page of the CSV export.
[[nodiscard]] const SingleByteCodec& windows1251();

// The ANSI code page: the single-byte page that stands for the system's default one.
// Windows-1251 unless set; set it once at start-up, before any thread uses it.
[[nodiscard]] const SingleByteCodec& ansiCodePage();
// Returns false and keeps the current page when iconv does not know the name.
bool setAnsiCodePage(const QByteArray& iconvName);
