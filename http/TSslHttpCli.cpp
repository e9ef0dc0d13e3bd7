#include "http/TSslHttpCli.h"

#include "http/CurlErrors.h"
#include "http/HttpLimits.h"
#include "text/Failure.h"
#include "text/StrUtils.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <curl/curl.h>

#include <array>
#include <exception>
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
    QByteArray address = location;
    if (location.startsWith("//"))
        address.prepend("http:");
    else if (!location.toLower().startsWith("http://") &&
             !location.toLower().startsWith("https://"))
        return {};
    const UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.constData(),
                             CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return {};
    QString host = urlPart(url.get(), CURLUPART_HOST);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host;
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

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// State of the transfer in progress, shared with the libcurl callbacks.
struct Transfer {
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

struct TSslHttpCli::Private {
    explicit Private(TSslHttpCli& client);

    void performHop(CURLU* url, bool mayFollow);
    void applyTlsSettings();
    void handleHeaderLine(const QByteArray& line);

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self);
    static size_t onBodyData(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);

    TSslHttpCli& q;
    std::unique_ptr<CURL, CurlDeleter> handle;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    Transfer transfer;
};

TSslHttpCli::Private::Private(TSslHttpCli& client) : q(client), handle(curl_easy_init()) {
    if (!handle)
        throw Failure(QStringLiteral("can't initialise the HTTP client"));
    CURL* h = handle.get();
    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer.data()));
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(h, CURLOPT_PROXY, ""));
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Private::onHeaderLine));
    check(curl_easy_setopt(h, CURLOPT_HEADERDATA, this));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Private::onBodyData));
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, this));
    check(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Private::onProgress));
    check(curl_easy_setopt(h, CURLOPT_XFERINFODATA, this));
    check(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
}

TSslHttpCli::TSslHttpCli() {
    initHttpLibrary();
    d_ = std::make_unique<Private>(*this);
}

TSslHttpCli::~TSslHttpCli() = default;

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
        d_->performHop(url.get(), mayFollow);
        if (!mayFollow || d_->transfer.location.isNull())
            break;

        const QByteArray location = d_->transfer.location;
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

void TSslHttpCli::Private::performHop(CURLU* url, bool mayFollow) {
    q.RcvdHeader.clear();
    q.ContentType.clear();
    q.StatusCode = 0;
    q.HostName = urlPart(url, CURLUPART_HOST);
    transfer = Transfer();
    transfer.mayFollow = mayFollow;

    if (q.OnRequestHeaderBegin)
        q.OnRequestHeaderBegin(q);

    HeaderList headers;
    const auto addHeader = [&](const QByteArray& line) {
        curl_slist* extended = curl_slist_append(headers.get(), line.constData());
        if (!extended)
            throw Failure(QStringLiteral("out of memory"));
        headers.release();
        headers.reset(extended);
    };
    addHeader("Accept: " + q.Accept.toUtf8());
    addHeader("Referer: " + q.Reference.toUtf8());
    addHeader("User-Agent: " + q.Agent.toUtf8());
    if (!q.Cookie.isEmpty())
        addHeader("Cookie: " + q.Cookie.toLatin1());

    CURL* h = handle.get();
    check(curl_easy_setopt(h, CURLOPT_CURLU, url));
    check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                           q.RequestVer == u"1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    applyTlsSettings();

    errorBuffer[0] = '\0';
    transfer.idle.start();
    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    if (transfer.handlerFailure)
        std::rethrow_exception(transfer.handlerFailure);
    if (code != CURLE_OK) {
        CurlFailure failure;
        failure.code = code;
        failure.errorBuffer = QString::fromUtf8(errorBuffer.data()).trimmed();
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &failure.osErrno);
        failure.timedOut = transfer.timedOut;
        failure.bodyTooLarge = transfer.bodyTooLarge;
        throw Failure(clientMessage(failure));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    q.StatusCode = int(status);
}

void TSslHttpCli::Private::applyTlsSettings() {
    const TSslContext defaults;
    const TSslContext& tls = q.SslContext ? *q.SslContext : defaults;
    CURL* h = handle.get();
    check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, tls.SslVerifyPeer ? 1L : 0L));
    check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, tls.SslVerifyPeer ? 2L : 0L));
    const QByteArray caFile = tls.SslCAFile.toLocal8Bit();
    check(curl_easy_setopt(h, CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData()));

    // The client certificate is optional: without both files, requests go out without one.
    const bool present = !tls.SslCertFile.isEmpty() && !tls.SslPrivKeyFile.isEmpty() &&
                         QFileInfo::exists(tls.SslCertFile) &&
                         QFileInfo::exists(tls.SslPrivKeyFile);
    const QByteArray certFile = tls.SslCertFile.toLocal8Bit();
    const QByteArray keyFile = tls.SslPrivKeyFile.toLocal8Bit();
    // Always set, so that OpenSSL never stops to ask for a pass phrase on a terminal.
    const QByteArray passPhrase = tls.SslPassPhrase.toUtf8();
    check(curl_easy_setopt(h, CURLOPT_SSLCERT, present ? certFile.constData() : nullptr));
    check(curl_easy_setopt(h, CURLOPT_SSLKEY, present ? keyFile.constData() : nullptr));
    check(curl_easy_setopt(h, CURLOPT_KEYPASSWD, passPhrase.constData()));
}

size_t TSslHttpCli::Private::onHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<Private*>(self);
    const size_t bytes = size * count;
    client->transfer.idle.start();
    QByteArray line(data, qsizetype(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    try {
        client->handleHeaderLine(line);
    } catch (...) {
        client->transfer.handlerFailure = std::current_exception();
        return 0; // ends the transfer
    }
    return bytes;
}

void TSslHttpCli::Private::handleHeaderLine(const QByteArray& line) {
    QStringList& RcvdHeader = q.RcvdHeader;
    QString& ContentType = q.ContentType;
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
            q.HostName = target;
    } else if (name == "set-cookie" && q.OnCookie) {
        bool accept = true;
        q.OnCookie(q, QString::fromLatin1(fieldValue(line)), accept);
    }
}

size_t TSslHttpCli::Private::onBodyData(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<Private*>(self);
    Transfer& transfer = client->transfer;
    QByteArray* body = client->q.RcvdStream;
    const size_t bytes = size * count;
    transfer.idle.start();
    if (!transfer.keepBody || !body)
        return bytes;
    if (size_t(body->size()) + bytes > MaxBodyBytes) {
        transfer.bodyTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    body->append(data, qsizetype(bytes));
    return bytes;
}

int TSslHttpCli::Private::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                                     curl_off_t ulNow) {
    auto* client = static_cast<Private*>(self);
    Transfer& transfer = client->transfer;
    if (dlNow != transfer.lastDown || ulNow != transfer.lastUp) {
        transfer.lastDown = dlNow;
        transfer.lastUp = ulNow;
        transfer.idle.start();
    }
    if (transfer.idle.elapsed() >= qint64(client->q.Timeout) * 1000) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}
