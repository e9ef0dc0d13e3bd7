#include "text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace json {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// A text holding a surrogate that stands alone, which Qt's writer has rules of its own for.
bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

void appendString(QByteArray& out, QStringView text) {
    if (hasLoneSurrogate(text)) {
        const QByteArray array =
            QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
        out += QByteArrayView(array).sliced(1, array.size() - 2); // the string without [ and ]
        return;
    }
    out += '"';
    qsizetype plainFrom = 0; // the text since the last escape, converted in one piece
    const auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom)
            out += text.sliced(plainFrom, to - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\')
            continue;
        flushPlain(i);
        plainFrom = i + 1;
        out += '\\';
        switch (u) {
        case u'"':
            out += '"';
            break;
        case u'\\':
            out += '\\';
            break;
        case u'\b':
            out += 'b';
            break;
        case u'\f':
            out += 'f';
            break;
        case u'\n':
            out += 'n';
            break;
        case u'\r':
            out += 'r';
            break;
        case u'\t':
            out += 't';
            break;
        default:
            out += "u00";
            out += HexDigits[u >> 4];
            out += HexDigits[u & 0xF];
            break;
        }
    }
    flushPlain(text.size());
    out += '"';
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
