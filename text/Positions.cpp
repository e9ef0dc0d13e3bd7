#include "text/Positions.h"

#include "text/CaseInsensitiveSearch.h"
#include "text/CaseMapping.h"
#include "text/SubstringSearch.h"

namespace {

QStringView upToFirstNul(QStringView s) {
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

} // namespace

int PosText(QStringView sub, QStringView s) {
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    return static_cast<int>(text::indexOfUpperCased(text::upperUnits(sub), s, 0)) + 1;
}

int LastPos(QStringView sub, QStringView s) {
    s = upToFirstNul(s);
    if (sub.isEmpty() || s.size() < sub.size())
        return 0;
    // The search starts at the last place sub fits: Qt 6.4 reads past the end of a view when
    // asked to start at its size.
    return static_cast<int>(s.lastIndexOf(sub, s.size() - sub.size())) + 1;
}

int LastPosText(QStringView sub, QStringView s) {
    if (sub.isEmpty())
        return 0;
    const QString upperSub = text::upperUnits(sub);
    // Only the text before the first U+0000 counts. The search runs over the whole text and
    // then looks for a U+0000 only before the end of what it found, most often near the start.
    while (s.size() >= sub.size()) {
        const qsizetype at = text::lastIndexOfUpperCased(upperSub, s);
        if (at < 0)
            return 0;
        const qsizetype nul = s.first(at + sub.size()).indexOf(QChar(0));
        if (nul < 0)
            return static_cast<int>(at) + 1;
        s = s.first(nul);
    }
    return 0;
}

int LastPosWithin(QStringView sub, QStringView s, int n) {
    return LastPos(sub, s.left(qMax(n, 0)));
}

namespace text {

int pos(QStringView sub, QStringView s, int start) {
    if (sub.isEmpty() || s.isEmpty() || start < 1)
        return 0;
    if (s.size() - (start - 1) < sub.size())
        return 0;
    return static_cast<int>(indexOfExact(sub, s, start - 1)) + 1;
}

QString copyText(QStringView s, qsizetype start, qsizetype count) {
    if (start < 1)
        start = 1;
    if (count <= 0 || start > s.size())
        return {};
    return s.mid(start - 1, qMin(count, s.size() - (start - 1))).toString();
}

QString copyFrom(QStringView s, qsizetype start) {
    return copyText(s, start, s.size());
}

} // namespace text
