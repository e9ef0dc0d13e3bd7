/*
 * Runs a small HTTP or HTTPS server that gives scripted answers over real sockets. The constructor
 * prepares TLS if asked, binds, learns its port and only then starts the accept thread, which
 * hands each connection to a thread of its own. There serve reads a request head, records it, asks
 * the handler and writes the answer with its pauses. The connection threads share the handler, the
 * recorded requests and the list of open sockets under mutex_. The destructor sets stopping_,
 * wakes the threads and joins them before the listening socket is closed.
 */
#include "support/LoopbackServer.h"

#include "support/TestTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

QByteArray statusLine(int code, const QByteArray& reason) {
    return "HTTP/1.1 " + QByteArray::number(code) + " " + reason + "\r\n";
}

} // namespace

// Gives the first header of that name, in whatever letter case it was sent. A missing header and
// one with an empty value both give an empty result; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

ScriptedResponse ScriptedResponse::ok(const QByteArray& body, const QByteArray& contentType,
                                      const QByteArray& extraHeaders) {
    QByteArray headers = extraHeaders;
    // An empty contentType leaves the header out, for answers that name no type.
    if (!contentType.isEmpty())
        headers += "Content-Type: " + contentType + "\r\n";
    return status(200, "OK", headers, body);
}

// extraHeaders is pasted in as it is, so each header in it must end with "\r\n". Content-Length
// counts the bytes of the body, 0 for an empty one, and lets the client find the end of the answer
// on a connection that stays open.
ScriptedResponse ScriptedResponse::status(int code, const QByteArray& reason,
                                          const QByteArray& extraHeaders, const QByteArray& body) {
    ScriptedResponse response;
    response.bytes = statusLine(code, reason) + extraHeaders +
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return response;
}

ScriptedResponse ScriptedResponse::redirect(const QByteArray& location, int code,
                                            const QByteArray& extraHeaders) {
    return status(code, "Found", "Location: " + location + "\r\n" + extraHeaders,
                  "<a href=\"" + location + "\">moved</a>");
}

// Owns the OpenSSL context, also when the constructor throws half-way. SSL_CTX_free accepts null,
// so a context that was never made needs no check.
struct LoopbackServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

namespace {

// Returning 1 accepts the certificate whatever OpenSSL found wrong with it. The server only
// records whether the client sent one, so the test certificates need no chain of trust.
int acceptAnyClientCertificate(int, X509_STORE_CTX*) {
    return 1;
}

// Reads or writes through TLS when there is a session, else through the socket.
class Connection {
public:
    // Borrows the socket and the session; serve closes and frees them.
    Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    qsizetype read(char* buffer, int size) {
        if (ssl_)
            return SSL_read(ssl_, buffer, size);
        return ::recv(fd_, buffer, size_t(size), 0);
    }
    // One call may take fewer bytes than offered, so the loop goes on from what was sent. 150,000
    // bytes go out as 65,536, 65,536 and 18,928 when each chunk is taken whole. False means that
    // the client is gone or the socket was shut.
    bool write(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const int chunk = int(qMin<qsizetype>(bytes.size() - sent, 1 << 16));
            // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
            // would end the whole test program.
            const qsizetype n =
                ssl_ ? SSL_write(ssl_, bytes.constData() + sent, chunk)
                     : ::send(fd_, bytes.constData() + sent, size_t(chunk), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

// value() gives an empty string for a missing part, so a broken request line yields an empty
// method or target and no access out of range.
RecordedRequest parseRequest(const QByteArray& head) {
    RecordedRequest request;
    request.raw = head;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Splits at the first colon only: "Host: a:80" gives "Host" and "a:80". The blank line
        // that ends the head has no colon and is passed over.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return request;
}

} // namespace

LoopbackServer::LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), Options()) {}

LoopbackServer::LoopbackServer(Handler handler, Options options)
    : options_(std::move(options)), handler_(std::move(handler)) {
    if (options_.tls) {
        tls_ = std::make_unique<Tls>();
        tls_->context = SSL_CTX_new(TLS_server_method());
        const QByteArray cert = options_.tls->serverCertFile().toLocal8Bit();
        const QByteArray key = options_.tls->serverKeyFile().toLocal8Bit();
        // The certificate goes in before the key, because OpenSSL checks a key against the
        // certificate already loaded and so reports a pair that does not match.
        if (!tls_->context ||
            SSL_CTX_use_certificate_file(tls_->context, cert.constData(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->context, key.constData(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("loopback server: TLS set-up failed");
        // SSL_VERIFY_PEER alone asks for a certificate and goes on without one; the second flag
        // makes the handshake fail instead. With both options set, requiring wins.
        if (options_.requireClientCertificate)
            SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                               acceptAnyClientCertificate);
        else if (options_.askClientCertificate)
            SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER, acceptAnyClientCertificate);
    }

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide.
    // getsockname reads the chosen number back below.
    address.sin_port = 0;
    ::inet_pton(AF_INET, options_.address.constData(), &address.sin_addr);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("loopback server: cannot listen on " +
                                 options_.address.toStdString());
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listening socket and the members at once. A client
    // that connects earlier waits in the listen queue.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        // stopping_ is set under the lock so that a thread about to wait in sleepUnlessStopping
        // cannot miss it. Shutting the sockets wakes threads blocked in a read or write; closing
        // them is left to serve. The lock must be gone before the joins, because serve takes it on
        // its way out.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : connectionFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    stopSignal_.notify_all();
    // The accept thread goes first: it is the one that adds connection threads, so after this join
    // the list no longer changes and can be walked without the lock.
    acceptThread_.join();
    for (std::thread& thread : connectionThreads_)
        thread.join();
    ::close(listenFd_);
}

RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: binding needs the socket, and getsockname can give the chosen port only
    // after binding.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("refusing port: cannot bind on 127.0.0.1");
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(fd_);
}

QString LoopbackServer::origin(const QString& host) const {
    return QStringLiteral("%1://%2:%3")
        .arg(options_.tls ? "https" : "http",
             host.isEmpty() ? QString::fromLatin1(options_.address) : host)
        .arg(port_);
}

// Returns a copy made under the lock, so a test can look through it while connections go on
// recording.
std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts from the next request on; one already being answered keeps the handler it copied.
void LoopbackServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// True when the full time has passed, false when the server is stopping. The predicate also covers
// a stop that came before the wait and wake-ups without cause.
bool LoopbackServer::sleepUnlessStopping(int ms) {
    std::unique_lock lock(mutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [this] { return stopping_.load(); });
}

void LoopbackServer::acceptLoop() {
    int connections = 0;
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        // The wait ends after 50 ms even without a client, so that the loop comes back to look at
        // stopping_.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // As web servers do: a response's last small segment goes out at once instead of
        // waiting for the acknowledgement of the one before, which a client may delay by 40 ms.
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        std::lock_guard lock(mutex_);
        // Asked again under the lock: the destructor may have shut the listed sockets since the
        // loop's test. A connection added after that would not be shut, and joining its thread
        // could wait for as long as its client stays.
        if (stopping_) {
            ::close(fd);
            break;
        }
        connectionFds_.push_back(fd);
        const int number = ++connections;
        connectionThreads_.emplace_back([this, fd, number] { serve(fd, number); });
    }
}

void LoopbackServer::serve(int fd, int connection) {
    SSL* ssl = nullptr;
    QString serverName;
    bool clientCertificate = false;
    if (tls_) {
        ssl = SSL_new(tls_->context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ::close(fd);
            return;
        }
        if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
            serverName = QString::fromLatin1(name);
        // SSL_get1_peer_certificate hands over a reference of its own, which has to be freed here.
        if (X509* peer = SSL_get1_peer_certificate(ssl)) {
            clientCertificate = true;
            X509_free(peer);
        }
    }
    Connection io(fd, ssl);
    if (!options_.sendOnConnect.isEmpty())
        io.write(options_.sendOnConnect);
    // Lives as long as the connection, not one request: bytes read past the end of a head are the
    // start of the next one.
    QByteArray buffer;
    bool open = true;
    while (open && !stopping_) {
        qsizetype headEnd;
        while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
            char chunk[4096];
            const qsizetype n = io.read(chunk, sizeof chunk);
            if (n <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, n);
        }
        if (!open)
            break;
        // The 4 keeps the blank line in the recorded head: found at 60, it makes a head of 64
        // bytes. Only the head is taken off, so requests are expected to come without a body.
        RecordedRequest request = parseRequest(buffer.left(headEnd + 4));
        buffer.remove(0, headEnd + 4);
        request.serverName = serverName;
        request.clientCertificate = clientCertificate;
        request.connection = connection;
        // Copied under the lock but called outside it, so a handler may take its time or call
        // requests() and setHandler() on this server without a deadlock. The request is recorded
        // first, so a client that has its answer finds the request in the list.
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            handler = handler_;
        }
        const ScriptedResponse response = handler(request);
        if (response.delayMs > 0 && !sleepUnlessStopping(response.delayMs))
            break;
        open = io.write(response.bytes);
        if (open && !response.bodyAfterPause.isEmpty()) {
            if (!sleepUnlessStopping(response.pauseAfterHeadMs))
                break;
            open = io.write(response.bodyAfterPause);
        }
        // The pause comes before each piece, the first included: with dripCount 3 and dripEveryMs
        // 100 the pieces go out after about 100, 200 and 300 ms. A negative count runs until a
        // write fails or the server stops, and then afterDrip is not sent.
        for (int dripped = 0; open && !response.drip.isEmpty() &&
                              (response.dripCount < 0 || dripped < response.dripCount);
             ++dripped) {
            if (response.dripEveryMs > 0 && !sleepUnlessStopping(response.dripEveryMs))
                open = false;
            else
                open = !stopping_ && io.write(response.drip);
        }
        if (open && !response.afterDrip.isEmpty())
            open = io.write(response.afterDrip);
        if (response.closeAfter)
            open = false;
        // Waits only if no whole request is at hand already. Bytes that OpenSSL has decrypted but
        // not handed out do not show in poll, hence the question to SSL_pending. A poll that times
        // out gives 0 and closes the connection.
        if (open && response.closeWhenIdleMs > 0 && !buffer.contains("\r\n\r\n") &&
            !(ssl && SSL_pending(ssl) > 0)) {
            pollfd waiting{fd, POLLIN, 0};
            open = ::poll(&waiting, 1, response.closeWhenIdleMs) > 0;
        }
    }
    // SSL_shutdown tells the client that the stream ends here on purpose. It needs the socket, so
    // it comes before the close, and SSL_free leaves a socket set with SSL_set_fd open.
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    {
        // Forgotten before it is closed, so that the destructor never shuts a reused number.
        std::lock_guard lock(mutex_);
        std::erase(connectionFds_, fd);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
