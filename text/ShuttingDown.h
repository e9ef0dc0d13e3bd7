#pragma once

// The application-wide shutting-down flag: set by the UI thread when the window closes, read by
// long loops of the scraper thread so that they give up early.
[[nodiscard]] bool applicationShuttingDown() noexcept;
void setApplicationShuttingDown() noexcept;
