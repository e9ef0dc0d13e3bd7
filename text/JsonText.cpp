#include "text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace json {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// The text as Qt's writer has it, for a text holding a surrogate that stands alone, which it has
// rules of its own for.
void appendAsQtDoes(QByteArray& out, QStringView text) {
    const QByteArray array =
        QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(array).sliced(1, array.size() - 2); // the string without [ and ]
}

// An ASCII unit at o, escaped where JSON wants it (at most six bytes); gives the end written.
inline char* writeAscii(char* o, char16_t u) {
    if (u >= 0x20 && u != u'"' && u != u'\\') {
        *o++ = char(u);
        return o;
    }
    *o++ = '\\';
    switch (u) {
    case u'"':
        *o++ = '"';
        break;
    case u'\\':
        *o++ = '\\';
        break;
    case u'\b':
        *o++ = 'b';
        break;
    case u'\f':
        *o++ = 'f';
        break;
    case u'\n':
        *o++ = 'n';
        break;
    case u'\r':
        *o++ = 'r';
        break;
    case u'\t':
        *o++ = 't';
        break;
    default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = HexDigits[u >> 4];
        *o++ = HexDigits[u & 0xF];
        break;
    }
    return o;
}

} // namespace

// Escaped and encoded in one pass, in place: a unit takes at most six bytes ("\u001f").
void appendString(QByteArray& out, QStringView text) {
    const qsizetype start = out.size();
    const qsizetype size = text.size();
    out.resize(start + 2 + 6 * size);
    char* o = out.data() + start;
    *o++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            o = writeAscii(o, u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | u >> 6);
            *o++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *o++ = char(0xE0 | u >> 12);
            *o++ = char(0x80 | (u >> 6 & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            *o++ = char(0xF0 | c >> 18);
            *o++ = char(0x80 | (c >> 12 & 0x3F));
            *o++ = char(0x80 | (c >> 6 & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            out.truncate(start);
            appendAsQtDoes(out, text);
            return;
        }
    }
    *o++ = '"';
    out.truncate(o - out.constData());
}

void appendStringArray(QByteArray& out, const QStringList& items) {
    out += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        appendString(out, items[i]);
    }
    out += ']';
}

QByteArray stringArray(const QStringList& items) {
    QByteArray out;
    appendStringArray(out, items);
    return out;
}

} // namespace json
