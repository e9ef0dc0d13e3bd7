#pragma once

#include "http/TSslHttpCli.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Requests one page with the run's client into its body buffer (RcvdStream, which must be set):
// the URL is encoded for the request and names itself as referrer. Throws Failure with the
// client's text when the request fails.
void requestPage(TSslHttpCli& http, const QString& url);

// The page requested (requestPage) and decoded: afterRequest runs once the request has returned,
// before decoding (the run's stop check).
[[nodiscard]] QString fetchPage(TSslHttpCli& http, const QString& url,
                                const std::function<void()>& afterRequest);

// The page text of a body: read in the ANSI code page, with a comment carrying the response's
// Content-Type appended when the page names no Content-Type itself and the header names a
// charset, and read again in the charset the page declares (a Content-Type declaration, or else
// an HTML5 <meta charset>), or as UTF-8 when it declares none and its bytes are well-formed UTF-8
// with at least one multi-byte sequence.
[[nodiscard]] QString decodePage(const QByteArray& body, const QString& contentType);

// The first count bytes of the stream in the ANSI code page (empty without a stream).
void StreamToText(const QByteArray* stream, qsizetype count, QString& text);

// The charset named by the last Content-Type declaration of the page, or empty.
[[nodiscard]] QString CharsetFromMeta(QStringView text);

// The charset named by the first <meta charset=...> tag of the page, or empty.
[[nodiscard]] QString metaCharset(QStringView text);
