#pragma once

#include <QString>
#include <QTemporaryDir>

// Certificates made at test time, never committed: a CA, a server certificate it signed (for
// the host name localhost), and a client certificate with a key encrypted by a pass phrase.
class TestTls {
public:
    TestTls();

    [[nodiscard]] QString caFile() const { return dir_.filePath("ca.pem"); }
    [[nodiscard]] QString serverCertFile() const { return dir_.filePath("server.pem"); }
    [[nodiscard]] QString serverKeyFile() const { return dir_.filePath("server-key.pem"); }
    [[nodiscard]] QString clientCertFile() const { return dir_.filePath("client.pem"); }
    [[nodiscard]] QString clientKeyFile() const { return dir_.filePath("client-key.pem"); }
    [[nodiscard]] static QString clientKeyPassPhrase() {
        return QStringLiteral("test pass phrase");
    }

private:
    QTemporaryDir dir_;
};
