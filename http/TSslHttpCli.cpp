#include "TSslHttpCli.h"

#include "CurlErrors.h"
#include "Failure.h"
#include "HttpLimits.h"
#include "StrUtils.h"

#include <QFileInfo>

#include <curl/curl.h>

#include <mutex>

namespace {

// Owners of libcurl objects that free them on every path.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};

void check(CURLcode code) {
    if (code != CURLE_OK)
        throw Failure(QString::fromUtf8(curl_easy_strerror(code)));
}

QString urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK)
        return {};
    const std::unique_ptr<char, CurlStringDeleter> owner(value);
    return QString::fromUtf8(value);
}

// Header field name: the text before the colon, blanks before the colon trimmed, lower-cased.
QByteArray fieldName(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    return colon < 0 ? QByteArray() : line.left(colon).trimmed().toLower();
}

QByteArray fieldValue(const QByteArray& line) {
    return line.mid(line.indexOf(':') + 1).trimmed();
}

// The host of an absolute address ("http://", "https://" in any case, or "//"), or empty.
QString hostOfAbsoluteAddress(const QByteArray& location) {
    const QByteArray lower = location.toLower();
    qsizetype start;
    if (lower.startsWith("http://"))
        start = 7;
    else if (lower.startsWith("https://"))
        start = 8;
    else if (lower.startsWith("//"))
        start = 2;
    else
        return {};
    QByteArray authority = location.mid(start);
    for (char stop : {'/', '?', '#'}) {
        const qsizetype at = authority.indexOf(stop);
        if (at >= 0)
            authority.truncate(at);
    }
    authority = authority.mid(authority.lastIndexOf('@') + 1);
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        return QString::fromLatin1(close < 0 ? authority.mid(1) : authority.mid(1, close - 1));
    }
    const qsizetype colon = authority.indexOf(':');
    return QString::fromLatin1(colon < 0 ? authority : authority.left(colon));
}

QString reasonPhrase(const QString& statusLine) {
    // "HTTP/1.1 404 Not Found": everything after the blank that follows the code.
    const qsizetype firstBlank = statusLine.indexOf(u' ');
    if (firstBlank < 0)
        return {};
    const qsizetype secondBlank = statusLine.indexOf(u' ', firstBlank + 1);
    return secondBlank < 0 ? QString() : statusLine.mid(secondBlank + 1);
}

bool isWebScheme(const QString& scheme) {
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

} // namespace

void initHttpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of the transfer in progress, shared with the libcurl callbacks.
struct TSslHttpCli::Transfer {
    bool atBlockStart = true;
    QByteArray location;
    bool mayFollow = false;
    bool keepBody = true;
    bool timedOut = false;
    bool bodyTooLarge = false;
    QElapsedTimer idle;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    // An exception of an event handler, kept until libcurl has returned: it must not unwind
    // through libcurl's frames.
    std::exception_ptr handlerFailure;
};

TSslHttpCli::TSslHttpCli() : handle_(nullptr), transfer_(std::make_unique<Transfer>()) {
    initHttpLibrary();
    handle_ = curl_easy_init();
    if (!handle_)
        throw Failure(QStringLiteral("can't initialise the HTTP client"));
    check(curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_));
    check(curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(handle_, CURLOPT_PROXY, ""));
    check(curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &TSslHttpCli::onHeaderLine));
    check(curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this));
    check(curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &TSslHttpCli::onBodyData));
    check(curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this));
    check(curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &TSslHttpCli::onProgress));
    check(curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this));
    check(curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L));
}

TSslHttpCli::~TSslHttpCli() {
    curl_easy_cleanup(handle_);
}

void TSslHttpCli::Get() {
    UrlHandle url(curl_url());
    if (!url)
        throw Failure(QStringLiteral("out of memory"));
    const QByteArray requested = URL.toUtf8();
    if (curl_url_set(url.get(), CURLUPART_URL, requested.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw Failure(QStringLiteral("bad URL: ") + URL);

    for (int hop = 0;; ++hop) {
        const QString scheme = urlPart(url.get(), CURLUPART_SCHEME);
        if (!isWebScheme(scheme))
            throw Failure(QStringLiteral("unsupported protocol \"%1\" in %2")
                              .arg(scheme, urlPart(url.get(), CURLUPART_URL)));
        const bool mayFollow = hop < LocationChangeMaxCount;
        performHop(url.get(), mayFollow);
        if (!mayFollow || transfer_->location.isNull())
            break;

        const QByteArray location = transfer_->location;
        if (location.isEmpty()) {
            // An empty Location names the same address again.
        } else if (location.startsWith('#')) {
            curl_url_set(url.get(), CURLUPART_FRAGMENT, location.mid(1).constData(),
                         CURLU_URLENCODE);
        } else if (curl_url_set(url.get(), CURLUPART_URL, location.constData(),
                                CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) !=
                   CURLUE_OK) {
            throw Failure(QStringLiteral("bad redirect address: ") + QString::fromLatin1(location));
        }
    }

    if (StatusCode >= 400 && StatusCode != 401 && StatusCode != 407)
        throw Failure(reasonPhrase(RcvdHeader.value(0)));
}

void TSslHttpCli::performHop(CURLU* url, bool mayFollow) {
    RcvdHeader.clear();
    ContentType.clear();
    StatusCode = 0;
    HostName = urlPart(url, CURLUPART_HOST);
    *transfer_ = Transfer();
    transfer_->mayFollow = mayFollow;

    if (OnRequestHeaderBegin)
        OnRequestHeaderBegin(*this);

    HeaderList headers;
    const auto addHeader = [&](const QByteArray& line) {
        curl_slist* extended = curl_slist_append(headers.get(), line.constData());
        if (!extended)
            throw Failure(QStringLiteral("out of memory"));
        headers.release();
        headers.reset(extended);
    };
    addHeader("Accept: " + Accept.toUtf8());
    addHeader("Referer: " + Reference.toUtf8());
    addHeader("User-Agent: " + Agent.toUtf8());
    if (!Cookie.isEmpty())
        addHeader("Cookie: " + Cookie.toLatin1());

    check(curl_easy_setopt(handle_, CURLOPT_CURLU, url));
    check(curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L));
    check(curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION,
                           RequestVer == u"1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    applyTlsSettings();

    errorBuffer_[0] = '\0';
    transfer_->idle.start();
    const CURLcode code = curl_easy_perform(handle_);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    if (transfer_->handlerFailure)
        std::rethrow_exception(transfer_->handlerFailure);
    if (code != CURLE_OK) {
        CurlFailure failure;
        failure.code = code;
        failure.errorBuffer = QString::fromUtf8(errorBuffer_).trimmed();
        curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &failure.osErrno);
        failure.timedOut = transfer_->timedOut;
        failure.bodyTooLarge = transfer_->bodyTooLarge;
        throw Failure(clientMessage(failure));
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    StatusCode = int(status);
}

void TSslHttpCli::applyTlsSettings() {
    const TSslContext defaults;
    const TSslContext& tls = SslContext ? *SslContext : defaults;
    check(curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, tls.SslVerifyPeer ? 1L : 0L));
    check(curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, tls.SslVerifyPeer ? 2L : 0L));
    const QByteArray caFile = tls.SslCAFile.toLocal8Bit();
    check(
        curl_easy_setopt(handle_, CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData()));

    // The client certificate is optional: without both files, requests go out without one.
    const bool present = !tls.SslCertFile.isEmpty() && !tls.SslPrivKeyFile.isEmpty() &&
                         QFileInfo::exists(tls.SslCertFile) &&
                         QFileInfo::exists(tls.SslPrivKeyFile);
    const QByteArray certFile = tls.SslCertFile.toLocal8Bit();
    const QByteArray keyFile = tls.SslPrivKeyFile.toLocal8Bit();
    // Always set, so that OpenSSL never stops to ask for a pass phrase on a terminal.
    const QByteArray passPhrase = tls.SslPassPhrase.toUtf8();
    check(curl_easy_setopt(handle_, CURLOPT_SSLCERT, present ? certFile.constData() : nullptr));
    check(curl_easy_setopt(handle_, CURLOPT_SSLKEY, present ? keyFile.constData() : nullptr));
    check(curl_easy_setopt(handle_, CURLOPT_KEYPASSWD, passPhrase.constData()));
}

size_t TSslHttpCli::onHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<TSslHttpCli*>(self);
    const size_t bytes = size * count;
    client->transfer_->idle.start();
    QByteArray line(data, qsizetype(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    try {
        client->handleHeaderLine(line);
    } catch (...) {
        client->transfer_->handlerFailure = std::current_exception();
        return 0; // ends the transfer
    }
    return bytes;
}

void TSslHttpCli::handleHeaderLine(const QByteArray& line) {
    Transfer& transfer = *transfer_;
    if (line.isEmpty()) {
        transfer.atBlockStart = true;
        // Only the final header block decides what happens to the body.
        transfer.keepBody = !(transfer.mayFollow && !transfer.location.isNull());
        return;
    }
    if (transfer.atBlockStart && line.startsWith("HTTP/")) {
        // A new status line: an interim (1xx) block came before this one.
        RcvdHeader.clear();
        ContentType.clear();
        transfer.location = QByteArray();
    }
    transfer.atBlockStart = false;
    RcvdHeader.append(QString::fromLatin1(line));

    const QByteArray name = fieldName(line);
    if (name == "content-type") {
        ContentType = lowerAscii(QString::fromLatin1(fieldValue(line)));
    } else if (name == "location") {
        transfer.location = fieldValue(line);
        const QString target = hostOfAbsoluteAddress(transfer.location);
        if (!target.isEmpty())
            HostName = target;
    } else if (name == "set-cookie" && OnCookie) {
        bool accept = true;
        OnCookie(*this, QString::fromLatin1(fieldValue(line)), accept);
    }
}

size_t TSslHttpCli::onBodyData(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<TSslHttpCli*>(self);
    Transfer& transfer = *client->transfer_;
    const size_t bytes = size * count;
    transfer.idle.start();
    if (!transfer.keepBody || !client->RcvdStream)
        return bytes;
    if (size_t(client->RcvdStream->size()) + bytes > MaxBodyBytes) {
        transfer.bodyTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    client->RcvdStream->append(data, qsizetype(bytes));
    return bytes;
}

int TSslHttpCli::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                            curl_off_t ulNow) {
    auto* client = static_cast<TSslHttpCli*>(self);
    Transfer& transfer = *client->transfer_;
    if (dlNow != transfer.lastDown || ulNow != transfer.lastUp) {
        transfer.lastDown = dlNow;
        transfer.lastUp = ulNow;
        transfer.idle.start();
    }
    if (transfer.idle.elapsed() >= qint64(client->Timeout) * 1000) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}
