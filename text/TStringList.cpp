/*
 * Keeps an ordered list of strings, each with an optional attached object, and reads it as plain
 * lines, as name=value pairs or as delimited text. Lookups scan from the front and ignore case, so
 * the first of several equal entries wins. Loading a file runs through decodeTextFile, then
 * splitLines, then setText, which replaces the whole list.
 */
#include "text/TStringList.h"

#include "text/CaseMapping.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include <QFile>
#include <QStringDecoder>

int TStringList::add(const QString& s, AttachedObject* object) {
    items_.push_back({s, object});
    return count() - 1;
}

// i must be a valid index; later items move down by one, so indices held by a caller go stale.
void TStringList::deleteAt(int i) {
    items_.erase(items_.begin() + i);
}

int TStringList::IndexOf(QStringView s) const {
    for (int i = 0; i < count(); ++i)
        if (text::sameText(items_[i].text, s))
            return i;
    return -1;
}

int TStringList::indexOfName(QStringView name) const {
    for (int i = 0; i < count(); ++i) {
        const QString& line = items_[i].text;
        // The name ends at the first "=": "a=b=c" has the name "a" and the value "b=c". Lines
        // without "=" never match.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && text::sameText(QStringView(line).left(eq), name))
            return i;
    }
    return -1;
}

QString TStringList::value(QStringView name) const {
    const int i = indexOfName(name);
    if (i < 0)
        return {};
    const QString& line = items_[i].text;
    return line.mid(line.indexOf(u'=') + 1);
}

// An empty value removes the first matching line; otherwise that line is rewritten in its place,
// with the name spelled as given here, or a new one goes to the end.
void TStringList::setValue(QStringView name, const QString& value) {
    const int i = indexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            deleteAt(i);
        return;
    }
    const QString line = name.toString() + u'=' + value;
    if (i >= 0)
        items_[i].text = line;
    else
        add(line);
}

// The last line gets its CR LF too, so setText restores the same items as long as none contains a
// line break.
QString TStringList::text() const {
    QString result;
    for (const Item& item : items_) {
        result += item.text;
        result += u"\r\n";
    }
    return result;
}

void TStringList::setText(QStringView text) {
    items_.clear();
    for (QString& line : splitLines(text))
        add(std::move(line));
}

// Blanks separate items as well as the delimiter does, and a doubled quote inside quotes stands
// for one. With a comma as delimiter, a,"b ""c""", gives three items: a, then b "c", then an empty
// one.
void TStringList::setDelimitedText(QStringView text, QChar delimiter) {
    items_.clear();
    // The text ends at its first U+0000.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        while (p < n && text[p].unicode() <= 0x20)
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            // A quoted item without a closing quote runs to the end of the text.
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // This may take nothing when a delimiter comes first: "a,,b" gets its empty middle
            // item so. The delimiter is then consumed below, so the outer loop still advances.
            while (p < n && text[p].unicode() > 0x20 && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start).toString();
        }
        add(item);
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            // A delimiter as the very last unit has no item after it for the loop to read, so the
            // empty one is added here.
            if (p + 1 == n)
                add(QString());
            ++p;
            skipBlanks();
        }
    }
}

void TStringList::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even after an error, so the error is checked separately. Both
    // throws come before setText and leave the old items in place.
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    setText(decodeTextFile(bytes));
}

std::vector<QString> splitLines(QStringView text) {
    std::vector<QString> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back(text.mid(start, i - start).toString());
        // CR LF counts as one break, while LF CR counts as two: "a\r\n\nb" gives "a", "" and "b".
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Only text after the last break makes a further line, so a final break adds no empty one and
    // empty text gives no lines.
    if (start < n)
        lines.push_back(text.mid(start).toString());
    return lines;
}

// A byte order mark picks the encoding and is cut off before decoding; bytes without one go to the
// ANSI code page.
QString decodeTextFile(const QByteArray& bytes) {
    const auto startsWith = [&](std::initializer_list<unsigned char> bom) {
        if (bytes.size() < qsizetype(bom.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char b : bom)
            if (static_cast<unsigned char>(bytes[i++]) != b)
                return false;
        return true;
    };
    const auto decode = [&](QStringConverter::Encoding encoding, qsizetype bomSize) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        return QString(decoder(QByteArrayView(bytes).sliced(bomSize)));
    };
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return decode(QStringConverter::Utf8, 3);
    if (startsWith({0xFF, 0xFE}))
        return decode(QStringConverter::Utf16LE, 2);
    if (startsWith({0xFE, 0xFF}))
        return decode(QStringConverter::Utf16BE, 2);
    return ansiCodePage().decode(bytes);
}
