/*
 * Builds the start-up settings from the stored user configuration, with fallbacks for absent keys,
 * and sets the ANSI code page on the way.
 */
#include "scraper/ProgramSettings.h"

#include "text/CodePage.h"

#include <QSettings>

ProgramSettings loadProgramSettings() {
    const QSettings file(QStringLiteral("sitekeys"), QStringLiteral("sitekeys"));
    ProgramSettings settings;
    settings.tls.SslCertFile = QStringLiteral("01cert.pem");
    settings.tls.SslPrivKeyFile = QStringLiteral("01key.pem");
    settings.tls.SslPassPhrase = file.value(QStringLiteral("tls/passPhrase")).toString();
    settings.tls.SslVerifyPeer = file.value(QStringLiteral("tls/verifyPeer"), true).toBool();
    const QString codePage = file.value(QStringLiteral("ansiCodePage")).toString();
    // An absent entry reads as an empty string and leaves the code page alone.
    if (!codePage.isEmpty())
        setAnsiCodePage(codePage.toLatin1());
    return settings;
}
