#pragma once

#include <QString>
#include <QStringView>

// How a context marks out the key it shows.
inline constexpr QStringView HitMarkOpen = u"[[";
inline constexpr QStringView HitMarkClose = u"]]";

// The words around a hit of length code units at index at (0-based) of a page's text, as a reader
// of the page sees them: markup removed, character references decoded, white space folded to
// single blanks, about ContextReach characters on each side cut at word boundaries ("…" where
// text was cut), the hit itself between HitMarkOpen and HitMarkClose. A hit inside a tag (an
// attribute, a link's address, a comment) shows that tag instead, shortened the same way, so
// that the reader sees why it matched; text inside a script block shows as the script's words.
// Looks at a bounded stretch of the page around the hit, whatever the page's length.
[[nodiscard]] QString hitContext(QStringView page, qsizetype at, qsizetype length);

inline constexpr qsizetype ContextReach = 80;
