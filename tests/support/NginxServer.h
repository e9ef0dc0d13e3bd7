#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

class TestTls;

// Debian's nginx serving folders of pages on loopback ports, one port per site: over HTTPS with
// TLS 1.3, HTTP/2 and gzip (the test server certificate), or over plain HTTP, connections kept
// alive. Its access log tells, for each request, the connection it came over and the protocol.
// Started by the constructor, which waits until every port answers; ended when destroyed.
class NginxServer {
public:
    struct Options {
        int sites = 1;
        const TestTls* tls = nullptr; // plain HTTP without
        // nginx directives added to every site's server block (locations that redirect, say).
        QByteArray serverDirectives{};
    };

    explicit NginxServer(Options options);
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;
    ~NginxServer();

    // Whether nginx is installed, for a test to say so when it is not.
    [[nodiscard]] static bool installed();

    // "https://127.0.0.1:port" of site (from 0).
    [[nodiscard]] QString origin(int site) const;
    // Writes a page of site at path ("/a.html"); "/" is the site's index.html.
    void writePage(int site, const QString& path, const QByteArray& bytes) const;

    struct Request {
        int site;
        long connection;     // nginx's serial number of the connection
        QByteArray protocol; // "HTTP/2.0", "HTTP/1.1"
        QByteArray target;
        int status;
    };
    // The requests logged so far, in the order nginx finished them.
    [[nodiscard]] std::vector<Request> requests() const;

private:
    [[nodiscard]] QString siteFolder(int site) const;

    Options options_;
    QTemporaryDir dir_;
    std::vector<int> ports_;
    QProcess nginx_;
};
