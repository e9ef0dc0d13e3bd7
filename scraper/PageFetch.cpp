#include "scraper/PageFetch.h"

#include "links/UrlEncoding.h"
#include "scraper/match/HtmlReading.h"
#include "text/CaseInsensitiveSearch.h"
#include "text/CaseMapping.h"
#include "text/CodePage.h"
#include "text/DeclaredCharset.h"
#include "text/EncodedSearch.h"
#include "text/Positions.h"
#include "text/Utf8.h"

void requestPage(TSslHttpCli& http, const QString& url) {
    http.RcvdStream->resize(0); // keeps its memory for the next page
    const QString requestUrl = EncodeRequestUrl(url);
    http.URL = requestUrl;
    http.Reference = requestUrl;
    http.Get();
}

QString fetchPage(TSslHttpCli& http, const QString& url,
                  const std::function<void()>& afterRequest) {
    requestPage(http, url);
    afterRequest();
    return decodePage(*http.RcvdStream, http.ContentType);
}

namespace {

// How a page whose declarations name charset is read: in the charset it declares (UTF-8 among
// them), and as UTF-8 also when it declares none but its bytes are text that only UTF-8 explains
// (an HTML5 <meta charset>, say: Windows-1251 text practically never is valid UTF-8).
DeclaredCharset pageCharset(const QString& charset, const QByteArray& body) {
    if (charset.isEmpty() && isMultiByteUtf8(body))
        return DeclaredCharset(u"utf-8");
    return DeclaredCharset(charset);
}

// CharsetFromMeta of the body read in the code page, found in the bytes: the declaration reads
// nothing past the first ">" after the last "content-type", so only the text up to there is
// decoded.
QString charsetFromMetaInBytes(const QByteArray& body, const SingleByteCodec& codec) {
    const int p = lastPosTextInBytes(u"content-type", body, codec);
    if (p == 0)
        return {};
    const int q = posInBytes(u">", body, codec, p);
    return CharsetFromMeta(codec.decode(QByteArrayView(body).first(q)));
}

// The charset a "<meta charset=...>" tag names (the tag from its "<" to its ">"), or empty. A value
// that is no label is no declaration: browsers pass over it to the page's other tags.
QString charsetOfMetaTag(QStringView tag) {
    if (tag.size() < 6 || !tag.first(5).startsWith(u"<meta", Qt::CaseInsensitive) ||
        !(isBlankUnit(tag[5].unicode()) || tag[5] == u'/'))
        return {};
    for (const TagAttribute& attribute : tagAttributes(tag))
        if (attribute.valueBegin >= 0 &&
            attribute.name.compare(u"charset", Qt::CaseInsensitive) == 0) {
            const QStringView value =
                tag.sliced(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin)
                    .trimmed();
            return DeclaredCharset::isLabel(value) ? value.toString() : QString();
        }
    return {};
}

// metaCharset of the body read in the code page, found in the bytes: only the "<meta" tags are
// decoded.
QString metaCharsetInBytes(QByteArrayView body, const SingleByteCodec& codec) {
    for (qsizetype from = 0; from < body.size();) {
        const int p = posTextInBytes(u"<meta", body.sliced(from), codec);
        if (p == 0)
            return {};
        const qsizetype start = from + p - 1;
        const int q = posInBytes(u">", body, codec, int(start) + 1);
        const qsizetype end = q == 0 ? body.size() : q;
        const QString charset = charsetOfMetaTag(codec.decode(body.sliced(start, end - start)));
        if (!charset.isEmpty())
            return charset;
        from = end;
    }
    return {};
}

} // namespace

QString metaCharset(QStringView text) {
    static const QString meta = text::upperUnits(u"<meta");
    for (qsizetype from = 0;;) {
        const qsizetype start = text::indexOfUpperCased(meta, text, from);
        if (start < 0)
            return {};
        const qsizetype close = text.indexOf(u'>', start);
        const qsizetype end = close < 0 ? text.size() : close + 1;
        const QString charset = charsetOfMetaTag(text.sliced(start, end - start));
        if (!charset.isEmpty())
            return charset;
        from = end;
    }
}

QString decodePage(const QByteArray& body, const QString& contentType) {
    const SingleByteCodec& ansi = ansiCodePage();
    // A page that names its Content-Type gets no comment: its charset is read from the bytes and
    // the page decoded once, in the charset it ends up in.
    if (posTextInBytes(u"Content-Type", body, ansi) > 0) {
        QString charset = charsetFromMetaInBytes(body, ansi);
        if (charset.isEmpty())
            charset = metaCharsetInBytes(body, ansi);
        const DeclaredCharset declared = pageCharset(charset, body);
        switch (declared.reading()) {
        case DeclaredCharset::Reading::Utf8:
            return decodeUtf8(body);
        case DeclaredCharset::Reading::Charset:
            return declared.decode(body);
        case DeclaredCharset::Reading::Ansi:
            break;
        }
        return ansi.decode(body);
    }
    QString text;
    StreamToText(&body, body.size(), text);
    QString comment;
    if (!text.isEmpty() && PosText(u"charset", contentType) > 0) {
        comment = QStringLiteral("\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"") +
                  contentType + QStringLiteral("\" />\r\n-->");
        text += comment;
    }
    QString charset = CharsetFromMeta(text);
    if (charset.isEmpty())
        charset = metaCharset(text);
    const DeclaredCharset declared = pageCharset(charset, body);
    switch (declared.reading()) {
    case DeclaredCharset::Reading::Utf8:
        // The text turned back into the bytes it came from, read as UTF-8.
        return decodeUtf8(comment.isEmpty() ? body : body + ansi.encode(comment));
    case DeclaredCharset::Reading::Charset:
        return declared.decode(body) + comment;
    case DeclaredCharset::Reading::Ansi:
        break;
    }
    return text;
}

void StreamToText(const QByteArray* stream, qsizetype count, QString& text) {
    text.clear();
    if (!stream)
        return;
    count = qBound<qsizetype>(0, count, stream->size());
    text = ansiCodePage().decode(QByteArrayView(*stream).first(count));
}

QString CharsetFromMeta(QStringView text) {
    const int p = LastPosText(u"content-type", text);
    if (p == 0)
        return {};
    const int q = text::pos(u">", text, p);
    QStringView tag = text.first(q); // empty when there is no ">"
    const int f = LastPosWithin(u"<", tag, WholeText);
    if (f > 0)
        tag = tag.sliced(f - 1);
    const int b = PosText(u"charset=", tag);
    if (b == 0)
        return {};
    const QStringView value = tag.sliced(b + 7);
    int c = text::pos(u"\"", value);
    if (c == 0)
        c = text::pos(u"'", value);
    return text::copyText(value, 1, c - 1);
}
