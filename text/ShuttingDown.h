#pragma once

// The application-wide shutting-down flag: set by the UI thread when the window closes during a
// run, read by the Punycode label encoder, whose loop can run long on hostile input, so that the
// scraper thread gives up early instead of working for a process that is ending.
[[nodiscard]] bool applicationShuttingDown() noexcept;
void setApplicationShuttingDown() noexcept;
