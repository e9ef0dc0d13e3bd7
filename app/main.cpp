#include "app/TMainForm.h"
#include "http/TSslHttpCli.h"
#include "http/TlsSupport.h"
#include "text/CodePage.h"

#include <QApplication>
#include <QSettings>

#include <csignal>

namespace {

// The program's settings: the TLS key's pass phrase (no built-in value), peer verification (on
// unless turned off) and the single-byte code page that stands for the ANSI one.
void applySettings(MainFormEnvironment& environment) {
    QSettings settings;
    environment.tls.SslCertFile = QStringLiteral("01cert.pem");
    environment.tls.SslPrivKeyFile = QStringLiteral("01key.pem");
    environment.tls.SslPassPhrase = settings.value(QStringLiteral("tls/passPhrase")).toString();
    environment.tls.SslVerifyPeer = settings.value(QStringLiteral("tls/verifyPeer"), true).toBool();
    const QString codePage = settings.value(QStringLiteral("ansiCodePage")).toString();
    if (!codePage.isEmpty())
        setAnsiCodePage(codePage.toLatin1());
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    initHttpLibrary(); // before any thread starts
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("sitekeys"));
    QCoreApplication::setApplicationName(QStringLiteral("sitekeys"));
    QGuiApplication::setApplicationDisplayName(ApplicationTitle.toString());

    MainFormEnvironment environment = MainFormEnvironment::desktop();
    environment.tlsAvailable = tlsSupportAvailable();
    applySettings(environment);

    TMainForm window(environment);
    window.show();
    return app.exec();
}
