/*
 * Validates a byte buffer in one forward scan: ASCII is skipped, any other byte must start a
 * complete sequence, and the first malformed one ends the scan with false.
 */
#include "text/Utf8Check.h"

#include <cstdint>
#include <cstring>

namespace {

bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

} // namespace

bool isMultiByteUtf8(QByteArrayView bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool multiByte = false;
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            // Copied because p + i may be unaligned; the mask tests the top bit of each byte, so
            // byte order doesn't matter.
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The ranges of the second byte follow the table of well-formed sequences in the
        // Unicode standard (chapter 3, table 3-7).
        unsigned char low = 0x80, high = 0xBF;
        qsizetype length;
        // C0 and C1 could only start overlong forms of ASCII, so they are rejected below, as are
        // stray continuation bytes and F5 to FF.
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
            return false;
        }
        // The length test must come first, as it keeps the reads inside the buffer: a final E2 82
        // needs three bytes and fails here.
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (qsizetype k = 2; k < length; ++k)
            if (!isContinuation(p[i + k]))
                return false;
        multiByte = true;
        i += length;
    }
    return multiByte;
}
