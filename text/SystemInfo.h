#pragma once

#include <QString>

#include <cstdint>

// Milliseconds since the system started, as a signed 32-bit number (it wraps).
[[nodiscard]] std::int32_t tickCount();

// The folder that holds the program's executable, ending with "/".
[[nodiscard]] QString programFolder();
