#include "http/TSslHttpCli.h"

#include "http/CurlErrors.h"
#include "http/HttpLimits.h"
#include "http/SocketTraffic.h"
#include "http/TransferPool.h"
#include "text/CaseMapping.h"
#include "text/Failure.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <curl/curl.h>

#include <array>
#include <exception>
#include <mutex>
#include <unordered_map>

#include <sys/socket.h>
#include <unistd.h>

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

// Header field name: the text before the colon without blanks and control characters around
// it, lower-cased.
QByteArray fieldName(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return {};
    QByteArrayView name(line.constData(), colon);
    while (!name.isEmpty() && static_cast<unsigned char>(name.front()) <= 0x20)
        name = name.sliced(1);
    while (!name.isEmpty() && static_cast<unsigned char>(name.back()) <= 0x20)
        name.chop(1);
    return name.toByteArray().toLower();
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

// The phrase HTTP/1.1 servers commonly send with a failure status, for a version of HTTP whose
// status lines carry none (HTTP/2), so that the failure reads the same over either.
QString usualReasonPhrase(int code) {
    static const std::unordered_map<int, const char*> phrases = {
        {400, "Bad Request"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    const auto phrase = phrases.find(code);
    return phrase == phrases.end() ? QString() : QString::fromLatin1(phrase->second);
}

QString reasonPhrase(const QString& statusLine) {
    // "HTTP/1.1 404 Not Found": everything after the blank that follows the code.
    const qsizetype firstBlank = statusLine.indexOf(u' ');
    if (firstBlank < 0)
        return {};
    if (!statusLine.startsWith(u"HTTP/1."))
        return usualReasonPhrase(statusLine.mid(firstBlank + 1, 3).toInt());
    const qsizetype secondBlank = statusLine.indexOf(u' ', firstBlank + 1);
    return secondBlank < 0 ? QString() : statusLine.mid(secondBlank + 1);
}

long httpVersion(const QString& requested) {
    if (requested == u"1.0")
        return CURL_HTTP_VERSION_1_0;
    if (requested == u"2")
        return CURL_HTTP_VERSION_2TLS;
    return CURL_HTTP_VERSION_1_1;
}

// The seconds a Retry-After line asks for, as a number or an HTTP date; -1 for none.
int retryAfterOf(const QStringList& header) {
    for (const QString& line : header) {
        if (!line.startsWith(u"retry-after:", Qt::CaseInsensitive))
            continue;
        const QString value = line.mid(12).trimmed();
        bool number = false;
        const int seconds = value.toInt(&number);
        if (number)
            return qMax(0, seconds);
        const QDateTime at = QDateTime::fromString(value, Qt::RFC2822Date);
        if (at.isValid())
            return int(qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(at)));
    }
    return -1;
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

// The status code of a status line ("HTTP/1.1 302 Found" gives 302), or 0.
int statusCodeOf(const QByteArray& statusLine) {
    const qsizetype blank = statusLine.indexOf(' ');
    return blank < 0 ? 0 : statusLine.mid(blank + 1, 3).toInt();
}

// State of the transfer in progress, shared with the libcurl callbacks.
struct Transfer {
    bool atBlockStart = true;
    bool statusLineRead = false;
    bool interimBlock = false; // the header block being read belongs to a 1xx response
    bool inTrailers = false;   // the final header block is complete: what follows is trailers
    QByteArray location;
    bool mayFollow = false;
    bool keepBody = true;
    bool hopBodyLeft = false;          // a followed hop's body was not read to its end
    size_t hopBodyRead = 0;            // of a followed hop's body, the bytes read and dropped
    bool certificateRequested = false; // the server asked for a client certificate
    int fatalTlsAlert = -1;            // the description of a fatal alert the server sent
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
    // The request's header lines: the client's fixed ones and its cookies.
    [[nodiscard]] HeaderList requestHeaders() const;
    // What went wrong with the hop, as clientMessage words it.
    [[nodiscard]] CurlFailure failureOf(CURLcode code) const;
    void applyTlsSettings();
    void handleHeaderLine(const QByteArray& line);

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self);
    static size_t onBodyData(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onCloseSocket(void* self, curl_socket_t socket);
    static int onRequestReady(void* self, char* remoteIp, char* localIp, int remotePort,
                              int localPort);
    static int onTrace(CURL* handle, curl_infotype type, char* data, size_t size, void* self);

    TSslHttpCli& q;
    SocketTraffic traffic; // before the handle: cleaning the handle up closes its sockets
    bool presentsCertificate = false;
    std::unique_ptr<CURL, CurlDeleter> handle;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    Transfer transfer;
    QElapsedTimer pageClock; // since the request began, for its whole-page budget
};

TSslHttpCli::Private::Private(TSslHttpCli& client) : q(client), handle(curl_easy_init()) {
    if (!handle)
        throw Failure(QStringLiteral("can't initialise the HTTP client"));
    CURL* h = handle.get();
    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer.data()));
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024));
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
    check(curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Private::onTrace));
    check(curl_easy_setopt(h, CURLOPT_DEBUGDATA, this));
    check(curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Private::onOpenSocket));
    check(curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this));
    check(curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &Private::onCloseSocket));
    check(curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this));
    check(curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Private::onRequestReady));
    check(curl_easy_setopt(h, CURLOPT_PREREQDATA, this));
}

curl_socket_t TSslHttpCli::Private::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0)
        static_cast<Private*>(self)->traffic.opened(fd);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// libcurl's trace of the TLS handshake is the one place that tells what the server asked for and
// which alert it sent, whatever the timing of the failure that follows.
int TSslHttpCli::Private::onTrace(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_TEXT)
        return 0;
    Transfer& transfer = static_cast<Private*>(self)->transfer;
    const QByteArrayView text(data, qsizetype(size));
    if (text.contains("(IN), TLS handshake, Request CERT")) {
        transfer.certificateRequested = true;
    } else if (const qsizetype alert = text.indexOf("(IN), TLS alert, "); alert >= 0) {
        // "... TLS alert, unknown (628):": level (2 = fatal) times 256 plus the description.
        const qsizetype open = text.lastIndexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        bool ok = false;
        const int value = open > alert && close > open
                              ? text.sliced(open + 1, close - open - 1).toByteArray().toInt(&ok)
                              : 0;
        if (ok && value >> 8 == 2)
            transfer.fatalTlsAlert = value & 0xFF;
    }
    return 0;
}

int TSslHttpCli::Private::onCloseSocket(void* self, curl_socket_t socket) {
    static_cast<Private*>(self)->traffic.closed(socket);
    return ::close(socket);
}

// The connection is established or taken from the kept-alive ones: from here on the idle clock
// watches that one only.
int TSslHttpCli::Private::onRequestReady(void* self, char*, char* localIp, int, int localPort) {
    static_cast<Private*>(self)->traffic.requestUses(localIp, localPort);
    return CURL_PREREQFUNC_OK;
}

TSslHttpCli::TSslHttpCli() {
    initHttpLibrary();
    d_ = std::make_unique<Private>(*this);
}

TSslHttpCli::~TSslHttpCli() = default;

void TSslHttpCli::Get() {
    d_->pageClock.start();
    retryable = false;
    retryAfterS = -1;
    UrlHandle url(curl_url());
    if (!url)
        throw Failure(QStringLiteral("out of memory"));
    // A U+0000 would end the address early for libcurl, which reads it as a C string.
    const QByteArray requested = URL.toUtf8().replace('\0', "%00");
    if (curl_url_set(url.get(), CURLUPART_URL, requested.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw Failure(requested.size() > MaxRequestHeadBytes
                          ? QStringLiteral("request URL too long")
                          : QStringLiteral("bad URL: ") + URL);

    for (int hop = 0;; ++hop) {
        const QString scheme = urlPart(url.get(), CURLUPART_SCHEME);
        if (!isWebScheme(scheme))
            throw Failure(QStringLiteral("unsupported protocol \"%1\" in %2")
                              .arg(scheme, urlPart(url.get(), CURLUPART_URL)));
        const bool mayFollow = hop < LocationChangeMaxCount;
        finalUrl = urlPart(url.get(), CURLUPART_URL);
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

    if (StatusCode >= 400 && StatusCode != 401 && StatusCode != 407) {
        retryable = StatusCode == 408 || StatusCode == 429 || StatusCode == 500 ||
                    StatusCode == 502 || StatusCode == 503 || StatusCode == 504;
        retryAfterS = retryAfterOf(RcvdHeader);
        // The code first, then the reason phrase where the status line has one.
        const QString reason = reasonPhrase(RcvdHeader.value(0)).trimmed();
        throw Failure(reason.isEmpty() ? QStringLiteral("HTTP %1").arg(StatusCode)
                                       : QStringLiteral("HTTP %1 %2").arg(StatusCode).arg(reason));
    }
}

void TSslHttpCli::Private::performHop(CURLU* url, bool mayFollow) {
    q.RcvdHeader.clear();
    q.ContentType.clear();
    q.StatusCode = 0;
    q.HostName = urlPart(url, CURLUPART_HOST);
    transfer = Transfer();
    transfer.mayFollow = mayFollow;
    traffic.beginRequest();

    if (q.OnRequestHeaderBegin)
        q.OnRequestHeaderBegin(q);

    const HeaderList headers = requestHeaders();
    CURL* h = handle.get();
    check(curl_easy_setopt(h, CURLOPT_CURLU, url));
    check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, q.compression ? "" : nullptr));
    check(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, httpVersion(q.RequestVer)));
    check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(q.connectTimeout)));
    // What is left of the page's budget for this hop; none left ends it at once.
    const qint64 pageLeftMs =
        q.pageTimeout > 0 ? qMax<qint64>(1, qint64(q.pageTimeout) * 1000 - pageClock.elapsed()) : 0;
    check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(pageLeftMs)));
    // Side by side, a request waits for a connection being set up rather than opening one more,
    // in case that one turns out to carry HTTP/2 streams.
    check(curl_easy_setopt(h, CURLOPT_PIPEWAIT, q.Pool ? 1L : 0L));
    // The TLS settings and the trace that tells how a handshake went matter to https only.
    const bool secure = urlPart(url, CURLUPART_SCHEME).compare(u"https", Qt::CaseInsensitive) == 0;
    if (secure)
        applyTlsSettings();
    check(curl_easy_setopt(h, CURLOPT_VERBOSE, secure ? 1L : 0L));

    errorBuffer[0] = '\0';
    transfer.idle.start();
    const CURLcode code = q.Pool ? CURLcode(q.Pool->perform(h)) : curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    if (transfer.handlerFailure)
        std::rethrow_exception(transfer.handlerFailure);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.hopBodyLeft)) {
        const CurlFailure failure = failureOf(code);
        q.retryable =
            failure.timedOut || code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT;
        throw Failure(clientMessage(failure));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    q.StatusCode = int(status);
}

HeaderList TSslHttpCli::Private::requestHeaders() const {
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
    return headers;
}

CurlFailure TSslHttpCli::Private::failureOf(CURLcode code) const {
    CURL* h = handle.get();
    CurlFailure failure;
    failure.code = code;
    failure.errorBuffer = QString::fromUtf8(errorBuffer.data()).trimmed();
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &failure.osErrno);
    long requestBytes = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
    failure.requestSent = requestBytes > 0;
    failure.statusLineRead = transfer.statusLineRead;
    failure.fatalTlsAlert = transfer.fatalTlsAlert;
    failure.certificateMissing = transfer.certificateRequested && !presentsCertificate;
    failure.requestUrlBytes = q.URL.toUtf8().size();
    failure.requestCookieBytes = q.Cookie.size();
    failure.timedOut = transfer.timedOut;
    curl_off_t connectedUs = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectedUs);
    failure.connected = connectedUs > 0 || failure.requestSent; // made, or kept from before
    failure.idleTimeoutS = q.Timeout;
    failure.connectTimeoutS = q.connectTimeout;
    failure.pageTimeoutS = q.pageTimeout;
    failure.bodyTooLarge = transfer.bodyTooLarge;
    return failure;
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
    presentsCertificate = present;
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
    // Trailer fields of a chunked body are no response header lines: they never redirect and
    // never set cookies.
    if (transfer.inTrailers)
        return;
    if (line.isEmpty()) {
        transfer.atBlockStart = true;
        // Only the final header block decides what happens to the body.
        transfer.keepBody = !(transfer.mayFollow && !transfer.location.isNull());
        transfer.inTrailers = !transfer.interimBlock;
        return;
    }
    if (transfer.atBlockStart && line.startsWith("HTTP/")) {
        // A new status line: an interim (1xx) block came before this one.
        RcvdHeader.clear();
        ContentType.clear();
        transfer.location = QByteArray();
        transfer.statusLineRead = true;
        const int code = statusCodeOf(line);
        transfer.interimBlock = code >= 100 && code < 200;
    }
    transfer.atBlockStart = false;
    RcvdHeader.append(QString::fromLatin1(line));

    const QByteArray name = fieldName(line);
    if (name == "content-type") {
        ContentType = text::lowerAscii(QString::fromLatin1(fieldValue(line)));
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
    if (!transfer.keepBody) {
        // The body of a hop that is followed is not needed: a short one is read and dropped, so
        // that the connection stays open for the next hop; past MaxHopBodyBytes reading stops,
        // so that an endless one cannot hold the request.
        transfer.hopBodyRead += bytes;
        if (transfer.hopBodyRead <= MaxHopBodyBytes)
            return bytes;
        transfer.hopBodyLeft = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!body)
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
    // Any byte moving on the request's connection counts. libcurl's counters show body bytes;
    // only once they have stood still for a while is the connection asked, for the bytes of a
    // header line that has not arrived whole yet. Bytes that moved in between still show then, so
    // the time-out never fires without asking, and it fires at most a second late.
    bool moved = dlNow != transfer.lastDown || ulNow != transfer.lastUp;
    const qint64 askSocketsAfterMs = qMin<qint64>(1000, qint64(client->q.Timeout) * 1000 / 2);
    if (!moved && transfer.idle.elapsed() >= askSocketsAfterMs)
        moved = client->traffic.moved();
    if (moved) {
        transfer.lastDown = dlNow;
        transfer.lastUp = ulNow;
        transfer.idle.start();
    }
    if (transfer.idle.elapsed() >= qint64(client->q.Timeout) * 1000) {
        transfer.timedOut = true;
        return 1;
    }
    try {
        if (client->q.OnProgress)
            client->q.OnProgress(client->q);
    } catch (...) {
        transfer.handlerFailure = std::current_exception();
        return 1;
    }
    return 0;
}
