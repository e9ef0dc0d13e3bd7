#pragma once

#include <QStringList>

// A record of RFC 4180 with its line break: a field is quoted when it holds a comma, a double
// quote or a line break.
[[nodiscard]] QString csvRecord(const QStringList& fields);
