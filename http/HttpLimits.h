#pragma once

#include <cstddef>

// A response body beyond this size ends the request with a failure instead of eating memory.
inline constexpr std::size_t MaxBodyBytes = std::size_t(64) << 20;
