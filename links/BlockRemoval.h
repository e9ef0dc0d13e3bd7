#pragma once

#include <QString>
#include <QStringView>

// Removes the blocks between an opening and a closing marker (both matched ignoring letter case,
// openings as prefixes of longer tag names). For as long as an opening is left, the first one is
// handled: when the first closing in the text lies after it, everything from the opening through
// the closing but its last character goes; otherwise closing.size() - 2 characters go at the
// opening. New markers that a deletion makes across its seam count like any other. Runs in one
// pass, linear in the text's length. The closing marker must be longer than two characters and
// neither marker may start inside the other.
[[nodiscard]] QString removeBlocks(QStringView text, QStringView opening, QStringView closing);

// Script, then object, then comment blocks, as link collection strips them from a page.
[[nodiscard]] QString removeScriptObjectCommentBlocks(const QString& text);
