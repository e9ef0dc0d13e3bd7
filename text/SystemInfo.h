#pragma once

#include <QString>

#include <cstdint>

// Milliseconds since the system started, as a signed 32-bit number (it wraps).
[[nodiscard]] std::int32_t tickCount();

// Names the calling thread for the system's tools (top -H, perf, /proc): at most 15 bytes.
void nameThisThread(const char* name);

// The folder that holds the program's executable, ending with "/".
[[nodiscard]] QString programFolder();

// Where the program keeps its files (log files, exports, the priority marker file), ending with
// "/": the executable's folder when the program may write there (a build folder or an unpacked
// copy), otherwise the folder "sitekeys" in the user's data folder (an installed copy), created
// when it is missing.
[[nodiscard]] QString filesFolder();
// The same rule for a given executable folder and data folder (~/.local/share unless
// XDG_DATA_HOME names another).
[[nodiscard]] QString chooseFilesFolder(const QString& executableFolder, const QString& dataHome);
