#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

// JSON text written straight into bytes, byte for byte as Qt's compact JSON writer writes the same
// strings (escapes for the quote, the backslash and control characters, the rest as UTF-8), without
// building a document first.
namespace json {

// text as a JSON string, quotes included.
void appendString(QByteArray& out, QStringView text);
// items as a JSON array of strings.
void appendStringArray(QByteArray& out, const QStringList& items);
[[nodiscard]] QByteArray stringArray(const QStringList& items);

} // namespace json
