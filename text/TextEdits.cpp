/*
 * Stateless helpers that trim, replace and flatten text; each builds its result as a separate
 * QString and leaves the caller's text unmodified.
 */
#include "text/TextEdits.h"

namespace text {

QString trimBlanks(QStringView s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first].unicode() <= 0x20)
        ++first;
    while (last > first && s[last - 1].unicode() <= 0x20)
        --last;
    return s.mid(first, last - first).toString();
}

QString replaceAll(const QString& s, QStringView from, QStringView to) {
    // QString::replace would match an empty pattern between all characters and insert the
    // replacement there.
    if (from.isEmpty())
        return s;
    QString result = s;
    result.replace(from.toString(), to.toString(), Qt::CaseSensitive);
    return result;
}

QString replaceLineBreaks(QStringView s, QStringView replacement) {
    QString result;
    result.reserve(s.size());
    for (qsizetype at = 0; at < s.size();) {
        // The run up to the next line break as it is, then the replacement for the break.
        qsizetype end = at;
        while (end < s.size() && s[end] != u'\r' && s[end] != u'\n')
            ++end;
        result += s.sliced(at, end - at);
        if (end < s.size())
            result += replacement;
        // Steps over one break character only, so CR LF yields two replacements: "a\r\nb" with "-"
        // becomes "a--b".
        at = end + 1;
    }
    return result;
}

} // namespace text
