/*
 * Exercises an HTTPS client against a loopback server certified by the test's own CA: whom the
 * client accepts, when it presents a certificate, and how a refused handshake is reported. The
 * fixture's client holds pointers to the fixture's TLS settings and body buffer, so a test changes
 * the settings in place and then calls get(), which turns either outcome into one string. What
 * reached the server is read afterwards from its recorded requests.
 */
#include "http/TSslHttpCli.h"
#include "support/LoopbackServer.h"
#include "support/TestTls.h"
#include "text/Failure.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The options carry the address of the certificates, so that object must outlive the server built
// from them. The server asks for a client certificate but still answers a client that has none.
LoopbackServer::Options askingForClientCertificates(const TestTls& certificates) {
    LoopbackServer::Options options;
    options.tls = &certificates;
    options.askClientCertificate = true;
    return options;
}

class TlsTest : public testing::Test {
protected:
    // Must stay declared before the server: members are initialised in declaration order, and the
    // server's initialiser takes this one's address.
    TestTls certificates;
    LoopbackServer server{[](const RecordedRequest&) { return ScriptedResponse::ok("secret"); },
                          askingForClientCertificates(certificates)};
    TSslContext tls;
    TSslHttpCli http;
    QByteArray body;

    TlsTest() {
        tls.SslCAFile = certificates.caFile();
        http.SslContext = &tls;
        http.RcvdStream = &body;
    }

    // Returns the body on success and the failure's message otherwise, so a comparison with
    // "secret" prints the cause when it fails. The body is emptied first, or an earlier answer
    // could pass for this one.
    QString get(const QString& host = "localhost") {
        body.clear();
        http.URL = server.origin(host) + "/";
        try {
            http.Get();
        } catch (const Failure& failure) {
            return failure.message();
        }
        return QString::fromUtf8(body);
    }
};

TEST_F(TlsTest, TrustedServerAnswersAndSeesItsNameWithoutClientCertificate) {
    EXPECT_EQ(get(), "secret");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].serverName, "localhost");
    EXPECT_FALSE(server.requests()[0].clientCertificate);
}

TEST_F(TlsTest, UntrustedOrMisnamedServerIsRefusedUnlessVerificationIsOff) {
    tls.SslCAFile.clear(); // the system's trust store does not know the test CA
    EXPECT_TRUE(get().startsWith("ошибка TLS: SSL handshake failed - "));
    // The handshake fails before an HTTP request is sent, so the server has nothing recorded.
    EXPECT_TRUE(server.requests().empty());

    tls.SslCAFile = certificates.caFile();
    EXPECT_TRUE(get("127.0.0.1").startsWith("ошибка TLS: SSL handshake failed - ")); // not its name
    // A new body proves that the answer below comes from a request made after this point.
    server.setHandler([](const RecordedRequest&) { return ScriptedResponse::ok("other"); });

    tls.SslVerifyPeer = false;
    tls.SslCAFile.clear();
    EXPECT_EQ(get(), "other");
}

TEST_F(TlsTest, ClientCertificateGoesOutWhenBothFilesExist) {
    tls.SslCertFile = certificates.clientCertFile();
    tls.SslPrivKeyFile = certificates.clientKeyFile();
    tls.SslPassPhrase = TestTls::clientKeyPassPhrase();
    EXPECT_EQ(get(), "secret");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].clientCertificate);
}

TEST_F(TlsTest, MissingCertificateFileMeansNoClientCertificate) {
    tls.SslCertFile = certificates.clientCertFile() + ".missing";
    tls.SslPrivKeyFile = certificates.clientKeyFile();
    tls.SslPassPhrase = TestTls::clientKeyPassPhrase();
    EXPECT_EQ(get(), "secret");
    EXPECT_FALSE(server.requests()[0].clientCertificate);
}

TEST_F(TlsTest, KeyThatCannotBeOpenedFailsClearlyWithoutShowingThePassPhrase) {
    tls.SslCertFile = certificates.clientCertFile();
    tls.SslPrivKeyFile = certificates.clientKeyFile();
    // Both files exist here, so unlike a missing certificate file this ends in a failure instead
    // of a connection without a certificate.
    tls.SslPassPhrase = "wrong phrase";
    const QString message = get();
    EXPECT_TRUE(message.startsWith("ошибка TLS: SSL handshake failed - ")) << message.toStdString();
    EXPECT_FALSE(message.contains("wrong phrase"));
    EXPECT_TRUE(server.requests().empty());
}

// "Certificate required" is a TLS 1.3 alert. There the client may finish its side of the handshake
// before the server judges its certificate, so the refusal can surface while sending or while
// reading; the message must be the same either way.
TEST(TlsClientCertificate, ServerDemandingOneIsNamedByItsAlertWhateverTheTiming) {
    TestTls certificates;
    LoopbackServer::Options options;
    options.tls = &certificates;
    options.requireClientCertificate = true;
    LoopbackServer server([](const RecordedRequest&) { return ScriptedResponse::ok("secret"); },
                          options);
    // How far the client gets before it notices the refusal varies from run to run.
    for (int attempt = 0; attempt < 8; ++attempt) {
        TSslContext tls;
        tls.SslCAFile = certificates.caFile();
        TSslHttpCli http;
        QByteArray body;
        http.SslContext = &tls;
        http.RcvdStream = &body;
        http.URL = server.origin("localhost") + "/";
        try {
            http.Get();
            ADD_FAILURE() << "the server let a client without a certificate in";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "ошибка TLS: SSL handshake failed - TLS alert from the "
                                         "server: certificate required");
        }
    }
}

} // namespace
