#pragma once

#include <cstddef>

// A response body beyond this size ends the request with a failure instead of eating memory.
inline constexpr std::size_t MaxBodyBytes = std::size_t(64) << 20;

// A redirect's body up to this size is read and dropped, so that its connection is kept for the
// next hop; a longer one ends the hop's reading, and its connection.
inline constexpr std::size_t MaxHopBodyBytes = std::size_t(64) << 10;

// libcurl composes a request head of at most 1 MiB and takes no longer URL; past it, it reports
// running out of memory.
inline constexpr qsizetype MaxRequestHeadBytes = qsizetype(1) << 20;
