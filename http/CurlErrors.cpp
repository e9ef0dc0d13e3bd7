#include "http/CurlErrors.h"

#include "http/HttpLimits.h"

#include <cstring>

QString clientMessage(const CurlFailure& failure) {
    const QString detail = failure.errorBuffer.isEmpty()
                               ? QString::fromUtf8(curl_easy_strerror(failure.code))
                               : failure.errorBuffer;
    if (failure.timedOut)
        return QStringLiteral("Request aborted on timeout");
    if (failure.bodyTooLarge)
        return QStringLiteral("Response body larger than %1 MiB: request aborted")
            .arg(MaxBodyBytes >> 20);
    switch (failure.code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Request aborted on timeout");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("can't resolve hostname to IP address");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("can't connect: ") +
               (failure.osErrno != 0 ? QString::fromLocal8Bit(std::strerror(int(failure.osErrno)))
                                     : detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("SSL handshake failed - ") + detail;
    case CURLE_GOT_NOTHING:
    case CURLE_UNSUPPORTED_PROTOCOL: // only a reply without a status line gets here
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("HTTP no status code (connection closed prematurely)");
    default:
        return detail;
    }
}
