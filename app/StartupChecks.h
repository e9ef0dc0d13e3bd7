#pragma once

#include <QString>

#include <optional>

// The warning that ends the program when it runs from an archive, from a temporary folder, or
// without the TLS support it needs; none when all is well. folder is the program folder, or empty
// when the folder checks do not apply.
[[nodiscard]] std::optional<QString> startupCheckMessage(const QString& folder, bool tlsAvailable);

inline constexpr QStringView StartupWarningCaption = u"Внимание!";
