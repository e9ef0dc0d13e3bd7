#pragma once

#include <QString>
#include <QStringView>

// How a reader of a page sees its source, piece by piece.

// White space, the no-break space included, without a call into the Unicode tables for letters.
[[nodiscard]] inline bool isBlankUnit(char16_t u) {
    if (u <= 0x20)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    if (u < 0x85)
        return false;
    return u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
           u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

// Whether a tag ("<b>", "</span>", ...) sits inside a line of text, so that the words on both
// sides of it run on; every other tag parts them.
[[nodiscard]] bool isInlineTag(QStringView tag);

// The character reference at text[i] ("&amp;", "&#1025;", "&#x401;"): appends what it stands for
// to out and sets its length; false when it is no reference the reader would see as such.
bool decodeReference(QStringView text, qsizetype i, QString& out, qsizetype& length);

// Where the block that a "<script" or "<style" tag at text[i] opens ends (past its closing tag),
// or -1 when the tag at i opens no such block.
[[nodiscard]] qsizetype endOfScriptOrStyle(QStringView text, qsizetype i);
