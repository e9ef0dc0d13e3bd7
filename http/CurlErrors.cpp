#include "http/CurlErrors.h"

#include "http/HttpLimits.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr int CertificateRequiredAlert = 116;

// The alert names of RFC 8446 (section 6), in words.
QString tlsAlertName(int description) {
    static constexpr struct {
        int description;
        const char* name;
    } names[] = {
        {10, "unexpected message"},
        {20, "bad record MAC"},
        {40, "handshake failure"},
        {42, "bad certificate"},
        {43, "unsupported certificate"},
        {44, "certificate revoked"},
        {45, "certificate expired"},
        {46, "certificate unknown"},
        {47, "illegal parameter"},
        {48, "unknown CA"},
        {49, "access denied"},
        {50, "decode error"},
        {51, "decrypt error"},
        {70, "protocol version"},
        {71, "insufficient security"},
        {80, "internal error"},
        {86, "inappropriate fallback"},
        {90, "user canceled"},
        {109, "missing extension"},
        {110, "unsupported extension"},
        {112, "unrecognized name"},
        {113, "bad certificate status response"},
        {115, "unknown PSK identity"},
        {CertificateRequiredAlert, "certificate required"},
        {120, "no application protocol"},
    };
    for (const auto& alert : names)
        if (alert.description == description)
            return QString::fromLatin1(alert.name);
    return QStringLiteral("alert %1").arg(description);
}

// The message of a failure by libcurl's code alone; detail: libcurl's own text.
QString messageOfCode(const CurlFailure& failure, const QString& detail) {
    switch (failure.code) {
    case CURLE_OUT_OF_MEMORY:
        // libcurl's size limits, all reported as lack of memory.
        if (failure.requestSent)
            return QStringLiteral("response header line too long");
        if (failure.requestCookieBytes > failure.requestUrlBytes)
            return QStringLiteral("request Cookie header too long");
        return QStringLiteral("request URL too long");
    case CURLE_RECV_ERROR:
        if (failure.errorBuffer.startsWith(u"Out of memory in chunked-encoding"))
            return QStringLiteral("chunked body: trailer too long");
        return detail;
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
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Response body cannot be decoded: ") + detail;
    case CURLE_GOT_NOTHING:
    case CURLE_UNSUPPORTED_PROTOCOL: // only a reply without a status line gets here
    case CURLE_WEIRD_SERVER_REPLY:
        // Past a status line the head itself is malformed, and libcurl's text says how.
        if (failure.statusLineRead)
            return detail;
        return QStringLiteral("HTTP no status code (connection closed prematurely)");
    default:
        return detail;
    }
}

// What went wrong in Russian, for the common failures: the reader learns it at a glance, and the
// library's words follow in parentheses.
QString russianLead(const CurlFailure& failure) {
    if (failure.timedOut)
        return QStringLiteral("нет ответа за %1 с").arg(failure.idleTimeoutS);
    if (failure.code == CURLE_OPERATION_TIMEDOUT && !failure.connected)
        return QStringLiteral("нет соединения за %1 с").arg(failure.connectTimeoutS);
    if (failure.code == CURLE_OPERATION_TIMEDOUT && failure.pageTimeoutS > 0)
        return QStringLiteral("страница не загрузилась за %1 с").arg(failure.pageTimeoutS);
    if (failure.code == CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral("истекло время ожидания");
    switch (failure.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("имя сайта не найдено");
    case CURLE_COULDNT_CONNECT:
        switch (failure.osErrno) {
        case ECONNREFUSED:
            return QStringLiteral("нет соединения: в соединении отказано");
        case ENETUNREACH:
            return QStringLiteral("нет соединения: сеть недоступна");
        case EHOSTUNREACH:
            return QStringLiteral("нет соединения: узел недоступен");
        case ETIMEDOUT:
            return QStringLiteral("нет соединения: истекло время ожидания");
        default:
            return QStringLiteral("нет соединения");
        }
    default:
        return {};
    }
}

QString englishMessage(const CurlFailure& failure) {
    if (failure.timedOut)
        return QStringLiteral("Request aborted on timeout");
    if (failure.bodyTooLarge)
        return QStringLiteral("Response body larger than %1 MiB: request aborted")
            .arg(MaxBodyBytes >> 20);
    // A server that ends the handshake with an alert: named by the alert, since what libcurl
    // reports depends on when the client noticed. A server that asked for a certificate the
    // client does not have often closes before its alert is read.
    if (!failure.statusLineRead && (failure.fatalTlsAlert >= 0 || failure.certificateMissing))
        return QStringLiteral("SSL handshake failed - TLS alert from the server: ") +
               tlsAlertName(failure.fatalTlsAlert >= 0 ? failure.fatalTlsAlert
                                                       : CertificateRequiredAlert);
    return messageOfCode(failure, failure.errorBuffer.isEmpty()
                                      ? QString::fromUtf8(curl_easy_strerror(failure.code))
                                      : failure.errorBuffer);
}

} // namespace

QString clientMessage(const CurlFailure& failure) {
    const QString english = englishMessage(failure);
    if (english.startsWith(u"SSL handshake failed"))
        return QStringLiteral("ошибка TLS: ") + english;
    const QString lead = russianLead(failure);
    return lead.isEmpty() ? english : lead + QStringLiteral(" (") + english + u')';
}
