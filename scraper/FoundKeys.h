#pragma once

#include <QString>

// The found list with key appended as a further ","-separated element, unless key is already
// one of its elements (exact comparison).
[[nodiscard]] QString AddFoundKey(const QString& list, const QString& key);
