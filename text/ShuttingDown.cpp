/*
 * One atomic flag starts false and is only ever set; relaxed order suffices, as it guards no other
 * data.
 */
#include "text/ShuttingDown.h"

#include <atomic>

namespace {
std::atomic<bool> shuttingDown{false};
}

bool applicationShuttingDown() noexcept {
    return shuttingDown.load(std::memory_order_relaxed);
}

void setApplicationShuttingDown() noexcept {
    shuttingDown.store(true, std::memory_order_relaxed);
}
