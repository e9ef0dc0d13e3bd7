#pragma once

#include <QStringView>

// Where a key stands in the words around it: between these marks.
inline constexpr QStringView HitMarkOpen = u"[[";
inline constexpr QStringView HitMarkClose = u"]]";
