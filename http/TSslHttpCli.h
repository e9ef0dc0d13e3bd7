#pragma once

#include "http/TSslContext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Calls curl_global_init once; main calls it before any thread starts.
void initHttpLibrary();

class TransferPool;

// The program's HTTP(S) client on one libcurl easy handle. Used by one thread only, which also
// receives the events, inside Get (on the pool's thread, when the client requests through a pool).
// Kept for many requests, so that connections are reused from one request to the next.
//
// Get sends a GET with the HTTP version asked for and the fixed header lines (Accept, Referer,
// User-Agent, Cookie when not empty; Host comes from libcurl), follows every response that carries
// a Location header itself, at most LocationChangeMaxCount hops, without reading the bodies of the
// hops it follows, and stores the final response's body in RcvdStream. Trailer fields of a chunked
// body are not header lines: they neither redirect nor set cookies. It succeeds below status 400
// and for 401 and 407, and otherwise throws Failure with "HTTP", the status code and the status
// line's reason phrase ("HTTP 404 Not Found"), or the client's text for a network failure.
class TSslHttpCli {
public:
    TSslHttpCli();
    TSslHttpCli(const TSslHttpCli&) = delete;
    TSslHttpCli& operator=(const TSslHttpCli&) = delete;
    ~TSslHttpCli();

    // Request settings.
    QString URL;
    QString Reference; // the Referer header value
    QString Accept;
    QString Agent;
    QString Cookie;    // sent when not empty; the OnRequestHeaderBegin handler sets it per request
    int Timeout = 120; // seconds without a byte sent or received on the request's connection, any
                       // byte counting (connecting, TLS, header lines, chunk framing, body)
    int connectTimeout = 30; // seconds a connection (TCP and TLS) may take to be made
    int pageTimeout = 0; // seconds the whole request may take, its redirects included; 0: no bound
    int LocationChangeMaxCount = 10;
    // "1.0", "1.1", or "2": HTTP/2 where the server agrees to it in the TLS handshake, HTTP/1.1
    // otherwise (over plain http among them).
    QString RequestVer = QStringLiteral("1.1");
    // Asks for a compressed body (Accept-Encoding with every encoding libcurl decodes: gzip,
    // deflate, br, zstd) and decodes it; the body's size limit counts the decoded bytes.
    bool compression = false;
    TSslContext* SslContext = nullptr;
    QByteArray* RcvdStream = nullptr; // receives the body of the final response
    // The pool the requests go through, side by side with those of its other clients, on its
    // connections; none: on the client's own ones.
    TransferPool* Pool = nullptr;

    // What the last request received: header lines of the current response (line 0 the
    // status line, each further line as received), its Content-Type lower-cased in A-Z, and
    // the host of the current hop (switching to a redirect target's host at an absolute
    // Location line).
    QStringList RcvdHeader;
    QString ContentType;
    QString HostName;
    int StatusCode = 0;
    QString finalUrl; // the address of the last hop, where the redirects led
    // Of the last Get that failed: whether trying again may help (a connection not made, a
    // time-out, a status of 408, 429, 500, 502, 503, 504), and the seconds its Retry-After asked
    // for (-1: none).
    bool retryable = false;
    int retryAfterS = -1;

    // Raised once per Set-Cookie header line, right after it was added to RcvdHeader.
    std::function<void(TSslHttpCli& sender, const QString& cookie, bool& accept)> OnCookie;
    // Raised before every request header is composed, redirect hops included.
    std::function<void(TSslHttpCli& sender)> OnRequestHeaderBegin;
    // Raised about once a second while a request is in progress, and whenever data moves. An
    // exception it throws ends the request at once and comes out of Get.
    std::function<void(TSslHttpCli& sender)> OnProgress;

    void Get();

private:
    // The libcurl handle and the state of the transfer in progress; libcurl stays inside http/.
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d_;
};
