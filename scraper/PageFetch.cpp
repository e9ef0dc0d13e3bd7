#include "scraper/PageFetch.h"

#include "links/UrlEncoding.h"
#include "text/CodePage.h"
#include "text/DeclaredCharset.h"
#include "text/EncodedSearch.h"
#include "text/StrUtils.h"
#include "text/Utf8.h"

QString fetchPage(TSslHttpCli& http, const QString& url,
                  const std::function<void()>& afterRequest) {
    QByteArray& body = *http.RcvdStream;
    body.resize(0); // keeps its memory for the next page
    const QString requestUrl = EncodeRequestUrl(url);
    http.URL = requestUrl;
    http.Reference = requestUrl;
    http.Get();
    afterRequest();
    return decodePage(body, http.ContentType);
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
    const int p = LastPosTextInBytes(u"content-type", body, codec);
    if (p == 0)
        return {};
    const int q = posInBytes(u">", body, codec, p);
    return CharsetFromMeta(codec.decode(QByteArrayView(body).first(q)));
}

} // namespace

QString decodePage(const QByteArray& body, const QString& contentType) {
    const SingleByteCodec& ansi = ansiCodePage();
    // A page that names its Content-Type gets no comment: its charset is read from the bytes and
    // the page decoded once, in the charset it ends up in.
    if (PosTextInBytes(u"Content-Type", body, ansi) > 0) {
        const DeclaredCharset declared = pageCharset(charsetFromMetaInBytes(body, ansi), body);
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
    const DeclaredCharset declared = pageCharset(CharsetFromMeta(text), body);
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
    const int q = pos(u">", text, p);
    QStringView tag = text.first(q); // empty when there is no ">"
    const int f = LastPosWithin(u"<", tag, WholeText);
    if (f > 0)
        tag = tag.sliced(f - 1);
    const int b = PosText(u"charset=", tag);
    if (b == 0)
        return {};
    const QStringView value = tag.sliced(b + 7);
    int c = pos(u"\"", value);
    if (c == 0)
        c = pos(u"'", value);
    return copyText(value, 1, c - 1);
}
