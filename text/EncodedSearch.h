#pragma once

#include "text/CodePage.h"

#include <QByteArrayView>
#include <QStringView>

// Searches of text held as the bytes of a single-byte code page, without decoding it: each gives
// what the search of the same name gives in codec.decode(bytes), one byte standing for one code
// unit. Positions are 1-based, 0 meaning "not found".

// PosText(sub, codec.decode(bytes)).
[[nodiscard]] int posTextInBytes(QStringView sub, QByteArrayView bytes,
                                 const SingleByteCodec& codec);

// LastPosText(sub, codec.decode(bytes)).
[[nodiscard]] int lastPosTextInBytes(QStringView sub, QByteArrayView bytes,
                                     const SingleByteCodec& codec);

// pos(sub, codec.decode(bytes), start).
[[nodiscard]] int posInBytes(QStringView sub, QByteArrayView bytes, const SingleByteCodec& codec,
                             int start);
