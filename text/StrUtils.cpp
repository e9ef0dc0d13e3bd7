#include "text/StrUtils.h"

#include <QChar>

#include <array>

namespace {

char16_t foldUnit(char16_t c) noexcept {
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
}

QStringView upToFirstNul(QStringView s) {
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

} // namespace

int pos(QStringView sub, QStringView s, int start) {
    if (sub.isEmpty() || s.isEmpty() || start < 1)
        return 0;
    if (s.size() - (start - 1) < sub.size())
        return 0;
    return static_cast<int>(s.indexOf(sub, start - 1)) + 1;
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

int PosText(QStringView sub, QStringView s) {
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    return static_cast<int>(QStringView(upperUnits(s)).indexOf(upperUnits(sub))) + 1;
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
    return LastPos(upperUnits(sub), upperUnits(upToFirstNul(s)));
}

int LastPosWithin(QStringView sub, QStringView s, int n) {
    return LastPos(sub, s.left(qMax(n, 0)));
}

QString lowerAscii(QStringView s) {
    QString result = s.toString();
    for (QChar& c : result)
        c = QChar(lowerAsciiUnit(c.unicode()));
    return result;
}

QString upperAscii(QStringView s) {
    QString result = s.toString();
    for (QChar& c : result)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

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
    if (from.isEmpty())
        return s;
    QString result = s;
    result.replace(from.toString(), to.toString(), Qt::CaseSensitive);
    return result;
}

char16_t upperUnit(char16_t c) noexcept {
    return static_cast<char16_t>(QChar::toUpper(char32_t(c)));
}

QString upperUnits(QStringView s) {
    QString result(s.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = upperUnit(s[i].unicode());
    return result;
}

QString replaceLineBreaks(QStringView s, QStringView replacement) {
    QString result;
    result.reserve(s.size());
    for (QChar c : s) {
        if (c == u'\r' || c == u'\n')
            result += replacement;
        else
            result += c;
    }
    return result;
}

qsizetype indexOfUpperCased(QStringView upperNeedle, QStringView s, qsizetype from) {
    const qsizetype n = upperNeedle.size();
    if (n == 0)
        return from <= s.size() ? qMax<qsizetype>(from, 0) : -1;
    const char16_t first = upperNeedle[0].unicode();
    for (qsizetype i = qMax<qsizetype>(from, 0); i + n <= s.size(); ++i) {
        if (upperUnit(s[i].unicode()) != first)
            continue;
        qsizetype j = 1;
        while (j < n && upperUnit(s[i + j].unicode()) == upperNeedle[j].unicode())
            ++j;
        if (j == n)
            return i;
    }
    return -1;
}

bool sameText(QStringView a, QStringView b) noexcept {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && foldUnit(a[i].unicode()) != foldUnit(b[i].unicode()))
            return false;
    return true;
}

QString foldCase(QStringView s) {
    QString result(s.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = foldUnit(s[i].unicode());
    return result;
}
