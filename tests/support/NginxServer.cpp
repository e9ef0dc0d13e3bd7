/*
 * Runs an nginx process for tests out of a temporary folder: the constructor picks a port for each
 * site, writes nginx.conf, starts the process and polls until the ports accept connections. The
 * index into ports_ is the site number, so origin() turns a site into its port and requests()
 * turns a logged port back into its site. Pages reach nginx as files in the site folders, and
 * requests() parses the access log in the format that the constructor configures.
 */
#include "support/NginxServer.h"

#include "support/TestTls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// A loopback port nobody listens on, as the kernel hands one out.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, which makes bind choose a free one; getsockname then writes the
    // chosen port back into address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// Makes one connection attempt and closes it at once; a refusal gives false, so the constructor
// can try again.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

QString nginxProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // The second search covers /usr/sbin, which an ordinary user's PATH may not include.
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                            {QStringLiteral("/usr/sbin")})
                           : found;
}

} // namespace

bool NginxServer::installed() {
    return !nginxProgram().isEmpty();
}

NginxServer::NginxServer(Options options) : options_(std::move(options)) {
    const QString dir = dir_.path();
    QByteArray servers;
    for (int site = 0; site < options_.sites; ++site) {
        ports_.push_back(freePort());
        QDir().mkpath(siteFolder(site));
        QByteArray listen = "127.0.0.1:" + QByteArray::number(ports_.back());
        if (options_.tls)
            listen += " ssl http2";
        servers += "server {\n listen " + listen + ";\n root " + siteFolder(site).toUtf8() + ";\n" +
                   options_.serverDirectives + "\n}\n";
    }
    QByteArray tls;
    if (options_.tls)
        tls = "ssl_certificate " + options_.tls->serverCertFile().toUtf8() +
              ";\nssl_certificate_key " + options_.tls->serverKeyFile().toUtf8() +
              ";\nssl_protocols TLSv1.3;\n";
    const QByteArray d = dir.toUtf8();
    // With "daemon off" nginx stays the process that QProcess started, so its state and
    // termination can be followed. The temp paths lie in the test's folder because the built-in
    // ones may not be writable for an ordinary user. The five fields of log_format must keep the
    // order that requests() reads.
    const QByteArray config =
        "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n" +
        "error_log " + d + "/error.log warn;\nevents { worker_connections 1024; }\nhttp {\n" +
        "log_format requests '$server_port $connection $server_protocol $status $request_uri';\n" +
        "access_log " + d + "/access.log requests;\n" + "client_body_temp_path " + d +
        "/body;\nproxy_temp_path " + d + "/proxy;\nfastcgi_temp_path " + d +
        "/fastcgi;\nuwsgi_temp_path " + d + "/uwsgi;\nscgi_temp_path " + d + "/scgi;\n" +
        "types { text/html html; }\ndefault_type text/html;\n" +
        "gzip on;\ngzip_min_length 1;\nkeepalive_requests 100000;\nkeepalive_timeout 60s;\n" + tls +
        servers + "}\n";
    QFile file(dir + "/nginx.conf");
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        throw std::runtime_error("nginx.conf not written");
    // Closing flushes QFile's buffer, so nginx finds the whole configuration on disk.
    file.close();

    nginx_.setProgram(nginxProgram());
    nginx_.setArguments({"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
    nginx_.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx_.start();
    if (!nginx_.waitForStarted())
        throw std::runtime_error("nginx did not start");
    QElapsedTimer waited;
    waited.start();
    for (int site = 0; site < options_.sites; ++site)
        while (!accepts(ports_[std::size_t(site)])) {
            // One clock covers all sites, 10 seconds together; a process that has already ended,
            // say over a rejected directive, fails at once instead of using up that time.
            if (nginx_.state() != QProcess::Running || waited.elapsed() > 10000)
                throw std::runtime_error("nginx does not answer");
            QThread::msleep(10);
        }
}

NginxServer::~NginxServer() {
    nginx_.terminate();
    if (!nginx_.waitForFinished(5000))
        nginx_.kill();
    // Also collects a killed process; dir_ is destroyed after this body, so its folder is still
    // there while nginx ends.
    nginx_.waitForFinished();
}

QString NginxServer::siteFolder(int site) const {
    return dir_.filePath(QStringLiteral("site%1").arg(site));
}

QString NginxServer::origin(int site) const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(options_.tls ? "https" : "http")
        .arg(ports_[std::size_t(site)]);
}

void NginxServer::writePage(int site, const QString& path, const QByteArray& bytes) const {
    // A path keeps its leading slash, so "/sub/a.html" of site 0 becomes site0/sub/a.html and the
    // next line creates sub.
    const QString file = siteFolder(site) + (path == u"/" ? QStringLiteral("/index.html") : path);
    QDir().mkpath(QFileInfo(file).path());
    QFile page(file);
    if (!page.open(QIODevice::WriteOnly) || page.write(bytes) != bytes.size())
        throw std::runtime_error("page not written");
}

std::vector<NginxServer::Request> NginxServer::requests() const {
    QFile log(dir_.filePath(QStringLiteral("access.log")));
    std::vector<Request> requests;
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The text after the last newline is an empty piece with one field, so it is skipped here.
        if (fields.size() != 5)
            continue;
        const int port = fields[0].toInt();
        int site = 0;
        while (site < int(ports_.size()) && ports_[std::size_t(site)] != port)
            ++site;
        // A line "40001 3 HTTP/2.0 200 /a.html" gives connection 3, target "/a.html" and status
        // 200; a port not in ports_ would give site the value ports_.size().
        requests.push_back({site, fields[1].toLong(), fields[2], fields[4], fields[3].toInt()});
    }
    return requests;
}
