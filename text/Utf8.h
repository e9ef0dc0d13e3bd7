#pragma once

#include <QByteArrayView>
#include <QString>

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut off at the end) holding at least one multi-byte sequence: text that
// only UTF-8 explains. Pure ASCII gives false. One pass over the bytes.
[[nodiscard]] bool isMultiByteUtf8(QByteArrayView bytes) noexcept;

// The text UTF-8 bytes stand for, exactly as Qt's stateless UTF-8 decoder gives it with a
// leading byte-order mark kept as U+FEFF. Well-formed bytes are decoded here in one pass; bytes
// that are not are left to Qt, which replaces what is malformed.
[[nodiscard]] QString decodeUtf8(QByteArrayView bytes);
