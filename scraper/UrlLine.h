#pragma once

#include <QString>

// The URL a URL line asks for: the line without blanks and control characters at its ends, with
// "http://" put in front unless it begins with "http"; empty for a blank line.
[[nodiscard]] QString urlOfLine(const QString& line);
