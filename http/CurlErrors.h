#pragma once

#include <QString>

#include <curl/curl.h>

// The one place that turns a libcurl result into the client's own failure text.
struct CurlFailure {
    CURLcode code = CURLE_OK;
    QString errorBuffer; // what libcurl wrote into its error buffer, possibly empty
    long osErrno = 0;    // CURLINFO_OS_ERRNO
    bool requestSent = false;
    bool statusLineRead = false;
    int fatalTlsAlert = -1;          // the description code of a fatal TLS alert from the server
    bool certificateMissing = false; // the server asked for a client certificate, none was sent
    qsizetype requestUrlBytes = 0;
    qsizetype requestCookieBytes = 0;
    bool timedOut = false;  // the idle clock ran out (idleTimeoutS)
    bool connected = false; // a connection was made for the hop
    int idleTimeoutS = 0;
    int connectTimeoutS = 0;
    int pageTimeoutS = 0;
    bool bodyTooLarge = false;
};

[[nodiscard]] QString clientMessage(const CurlFailure& failure);
