/*
 * Starts the desktop program: process-wide set-up comes first, then the environment the window
 * takes, then the window, whose event loop gives the exit status.
 */
#include "app/QtTranslations.h"
#include "app/TMainForm.h"
#include "http/TSslHttpCli.h"
#include "http/TlsSupport.h"
#include "run/ProgramSettings.h"
#include "text/SystemInfo.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv) {
    // With the signal ignored, writing to a connection the peer has closed fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    initHttpLibrary(); // before any thread starts
    QApplication app(argc, argv);
    installQtTranslations(app);
    // Set before anything is loaded, since Qt builds its default settings and data paths from
    // these names.
    QCoreApplication::setOrganizationName(QStringLiteral("sitekeys"));
    QCoreApplication::setApplicationName(QStringLiteral("sitekeys"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SITEKEYS_VERSION));
    QGuiApplication::setApplicationDisplayName(ApplicationTitle.toString());
    QGuiApplication::setDesktopFileName(QStringLiteral(SITEKEYS_APP_ID));

    MainFormEnvironment environment = MainFormEnvironment::desktop();
    environment.tlsAvailable = tlsSupportAvailable();
    environment.settings = loadProgramSettings(filesFolder());

    TMainForm window(environment);
    window.show();
    return app.exec();
}
