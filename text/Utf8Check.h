#pragma once

#include <QByteArrayView>

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut off at the end) holding at least one multi-byte sequence: text that
// only UTF-8 explains. Pure ASCII gives false. One pass over the bytes.
[[nodiscard]] bool isMultiByteUtf8(QByteArrayView bytes) noexcept;
