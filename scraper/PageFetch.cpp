#include "scraper/PageFetch.h"

#include "links/UrlEncoding.h"
#include "text/CodePage.h"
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

// Whether a page whose declaration names charset is read as UTF-8: when it declares UTF-8, and
// when it declares no charset but its bytes are text that only UTF-8 explains (an HTML5 <meta
// charset>, say: Windows-1251 text practically never is valid UTF-8).
bool readAsUtf8(const QString& charset, const QByteArray& body) {
    return upperAscii(charset) == u"UTF-8" || (charset.isEmpty() && isMultiByteUtf8(body));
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
    // the page decoded once, in the code page it ends up in.
    if (PosTextInBytes(u"Content-Type", body, ansi) > 0)
        return readAsUtf8(charsetFromMetaInBytes(body, ansi), body) ? decodeUtf8(body)
                                                                    : ansi.decode(body);
    QString text;
    StreamToText(&body, body.size(), text);
    QString comment;
    if (!text.isEmpty() && PosText(u"charset", contentType) > 0) {
        comment = QStringLiteral("\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"") +
                  contentType + QStringLiteral("\" />\r\n-->");
        text += comment;
    }
    if (readAsUtf8(CharsetFromMeta(text), body)) {
        // The text turned back into the bytes it came from, read as UTF-8.
        text = decodeUtf8(comment.isEmpty() ? body : body + ansi.encode(comment));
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
