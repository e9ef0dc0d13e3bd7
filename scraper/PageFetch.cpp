#include "scraper/PageFetch.h"

#include "links/UrlEncoding.h"
#include "text/CodePage.h"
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

QString decodePage(const QByteArray& body, const QString& contentType) {
    QString text;
    StreamToText(&body, body.size(), text);
    QString comment;
    if (!text.isEmpty() && PosText(u"Content-Type", text) == 0 &&
        PosText(u"charset", contentType) > 0) {
        comment = QStringLiteral("\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"") +
                  contentType + QStringLiteral("\" />\r\n-->");
        text += comment;
    }
    const QString charset = CharsetFromMeta(text);
    // A page that declares no charset the old way (an HTML5 <meta charset>, say) but whose bytes
    // only UTF-8 explains is UTF-8: Windows-1251 text practically never is valid UTF-8.
    if (upperAscii(charset) == u"UTF-8" || (charset.isEmpty() && isMultiByteUtf8(body))) {
        // The text turned back into the bytes it came from, read as UTF-8.
        text = decodeUtf8(comment.isEmpty() ? body : body + ansiCodePage().encode(comment));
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
