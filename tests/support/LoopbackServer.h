#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TestTls;

// One request as the server received it.
struct RecordedRequest {
    QByteArray raw; // the request head, bytes exactly as received
    QByteArray method;
    QByteArray target; // the path and query of the request line
    QList<QPair<QByteArray, QByteArray>> headers;
    QString serverName; // TLS server name indication, empty for plain HTTP
    bool clientCertificate = false;
    int connection = 0; // counts the connections the server accepted, from 1

    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    [[nodiscard]] bool hasHeader(const QByteArray& name) const;
};

// What the server does with one request: raw bytes, sent as given, so that malformed answers
// can be scripted too.
struct ScriptedResponse {
    QByteArray bytes;
    int delayMs = 0;          // pause before the answer
    bool closeAfter = false;  // close the connection after the answer
    int pauseAfterHeadMs = 0; // with bodyAfterPause: pause between bytes and the rest
    QByteArray bodyAfterPause;
    // Then drip, written dripCount times (-1: until the client goes away) with dripEveryMs
    // between them, and then afterDrip: endless, slow or dripping answers.
    QByteArray drip;
    int dripEveryMs = 0;
    int dripCount = -1;
    QByteArray afterDrip;
    // Close the kept-alive connection when no further request has come this long after the answer.
    int closeWhenIdleMs = 0;

    static ScriptedResponse ok(const QByteArray& body, const QByteArray& contentType = "text/html",
                               const QByteArray& extraHeaders = {});
    static ScriptedResponse status(int code, const QByteArray& reason,
                                   const QByteArray& extraHeaders = {},
                                   const QByteArray& body = {});
    static ScriptedResponse redirect(const QByteArray& location, int code = 302,
                                     const QByteArray& extraHeaders = {});
};

// A loopback port that refuses every connection for as long as the object lives: bound, so that
// no other server takes it meanwhile, and never listening.
class RefusingPort {
public:
    RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    ~RefusingPort();

    [[nodiscard]] int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A real HTTP or HTTPS server on a loopback address and a free port, answering in its own
// threads. Stops and joins its threads when destroyed.
class LoopbackServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    struct Options {
        QByteArray address = "127.0.0.1";
        const TestTls* tls = nullptr;          // HTTPS with the test server certificate
        bool askClientCertificate = false;     // ask for (but do not require) a client certificate
        bool requireClientCertificate = false; // refuse a client without one
        QByteArray sendOnConnect{};            // bytes sent at once to every new connection
    };

    explicit LoopbackServer(Handler handler);
    LoopbackServer(Handler handler, Options options);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    [[nodiscard]] int port() const { return port_; }
    // "http://127.0.0.1:port" (https for a TLS server; host given to name it otherwise).
    [[nodiscard]] QString origin(const QString& host = {}) const;
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    void setHandler(Handler handler);

private:
    struct Tls;
    void acceptLoop();
    void serve(int fd, int connection);
    bool sleepUnlessStopping(int ms);

    Options options_;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopSignal_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> connectionFds_;
    std::vector<std::thread> connectionThreads_;
    std::thread acceptThread_;
};
