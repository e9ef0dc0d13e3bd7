#pragma once

#include "run/HitMarks.h"
#include "scraper/match/HtmlReading.h"

#include <QString>
#include <QStringView>

// How far the words around a hit reach on each side, in visible characters.
inline constexpr qsizetype ContextReach = 80;

// The words around a hit of length code units at index at (0-based) of a page's text, as a reader
// of the page sees them: about ContextReach visible characters on each side, counted after white
// space is folded, a side that was cut ending in "…" at a word boundary (only a word longer than
// the reach is cut inside), the hit itself between HitMarkOpen and HitMarkClose. A hit in the
// page's text shows its text only, never a tag, a script, a style or a comment. A hit inside an
// attribute value, a tag, a comment, a script, a style or a template shows that place, its kind
// named («в атрибуте title: …», «в комментарии: …»). Reads a bounded stretch of the page around
// the hit, whatever the page's length.
[[nodiscard]] QString hitContext(const PageMarkup& markup, qsizetype at, qsizetype length);
