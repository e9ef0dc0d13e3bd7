/*
 * Reads the program's settings from its QSettings store, saves back the choices made for a scan,
 * and translates JavaScript modes to and from their stored names. loadProgramSettings and
 * saveScanChoices have to use the same keys and names, or a saved choice would not be found again.
 * Loading also has an effect outside the returned settings: it sets the ANSI code page when the
 * store names one.
 */
#include "run/ProgramSettings.h"

#include "text/CodePage.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

// filesFolder is joined to the file names as it stands, so it has to end with a separator.
ProgramSettings loadProgramSettings(const QString& filesFolder) {
    const QSettings file(QStringLiteral("sitekeys"), QStringLiteral("sitekeys"));
    ProgramSettings settings;
    settings.filesFolder = filesFolder;
    const QString cert = QStringLiteral("01cert.pem");
    const QString key = QStringLiteral("01key.pem");
    // Certificate and key count only as a pair: one of them here and the other in the files folder
    // are not combined.
    const bool inWorkingFolder = QFileInfo::exists(cert) && QFileInfo::exists(key);
    const bool inFilesFolder =
        QFileInfo::exists(filesFolder + cert) && QFileInfo::exists(filesFolder + key);
    // The working folder wins when both hold a pair. When neither does, the bare names remain and
    // point to the working folder.
    const QString folder = !inWorkingFolder && inFilesFolder ? filesFolder : QString();
    settings.tls.certFile = folder + cert;
    settings.tls.keyFile = folder + key;
    settings.tls.passPhrase = file.value(QStringLiteral("tls/passPhrase")).toString();
    settings.tls.verifyPeer = file.value(QStringLiteral("tls/verifyPeer"), true).toBool();
    // The default covers a missing entry only. Text that is no number reads as 0, and bounded then
    // gets that 0; the other bounded settings work the same way.
    settings.parallelSites = ParallelSites.bounded(
        file.value(QStringLiteral("scan/parallelSites"), ParallelSites.byDefault).toInt());
    settings.wordForms = file.value(QStringLiteral("match/wordForms"), false).toBool();
    settings.visibleText = file.value(QStringLiteral("match/visibleText"), false).toBool();
    settings.keyOperators = file.value(QStringLiteral("match/operators"), false).toBool();
    // A missing or unknown name means Never.
    settings.javaScript =
        javaScriptNamed(file.value(QStringLiteral("render/javaScript")).toString())
            .value_or(JavaScript::Never);
    settings.scriptTimeMs = ScriptTime.bounded(
        file.value(QStringLiteral("render/budgetMs"), ScriptTime.byDefault).toInt());
    settings.compression = file.value(QStringLiteral("http/compression"), true).toBool();
    // Only the exact text "1.1" turns HTTP/2 off; a missing entry leaves it on.
    settings.http2 = file.value(QStringLiteral("http/version")).toString() != u"1.1";
    settings.pagesAtOnce = PagesAtOnce.bounded(
        file.value(QStringLiteral("http/pagesAtOnce"), PagesAtOnce.byDefault).toInt());
    settings.connectTimeoutS = ConnectTimeout.bounded(
        file.value(QStringLiteral("http/connectTimeout"), ConnectTimeout.byDefault).toInt());
    settings.idleTimeoutS = IdleTimeout.bounded(
        file.value(QStringLiteral("http/idleTimeout"), IdleTimeout.byDefault).toInt());
    settings.pageTimeoutS = PageTimeout.bounded(
        file.value(QStringLiteral("http/pageTimeout"), PageTimeout.byDefault).toInt());
    // Trimmed, so an entry of spaces alone counts as no user agent, which historyFor then leaves
    // out.
    settings.userAgent = file.value(QStringLiteral("http/userAgent")).toString().trimmed();
    settings.retries =
        Retries.bounded(file.value(QStringLiteral("http/retries"), Retries.byDefault).toInt());
    settings.waitAfterFailureMs = FailureWait.bounded(
        file.value(QStringLiteral("run/waitAfterFailure"), FailureWait.byDefault).toInt());
    settings.keepHistory = file.value(QStringLiteral("history/keep"), true).toBool();
    settings.historyFile = defaultHistoryFile();
    settings.keepRuns = std::max(0, file.value(QStringLiteral("history/keepRuns"), 0).toInt());
    const QString codePage = file.value(QStringLiteral("ansiCodePage")).toString();
    // Without an entry the code page stays as it was.
    if (!codePage.isEmpty())
        setAnsiCodePage(codePage.toLatin1());
    return settings;
}

// GenericDataLocation does not include the application's name, so the program's folder is spelled
// out and the path does not depend on that name.
QString defaultHistoryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/sitekeys/history.sqlite");
}

// Only these choices are written; a change to another setting is not kept. The values reach the
// store at the latest when file is destroyed.
void saveScanChoices(const ProgramSettings& settings) {
    QSettings file(QStringLiteral("sitekeys"), QStringLiteral("sitekeys"));
    file.setValue(QStringLiteral("scan/parallelSites"), settings.parallelSites);
    file.setValue(QStringLiteral("match/wordForms"), settings.wordForms);
    file.setValue(QStringLiteral("match/visibleText"), settings.visibleText);
    file.setValue(QStringLiteral("match/operators"), settings.keyOperators);
    file.setValue(QStringLiteral("render/javaScript"), javaScriptName(settings.javaScript));
}

QString javaScriptName(JavaScript choice) {
    switch (choice) {
    case JavaScript::Never:
        break;
    case JavaScript::Auto:
        return QStringLiteral("auto");
    case JavaScript::Always:
        return QStringLiteral("always");
    }
    return QStringLiteral("never");
}

// Compares with javaScriptName's own results, so both directions agree. The match is exact: "auto"
// is found, "Auto" is not. A new mode has to be added to this list as well as to the switch above.
std::optional<JavaScript> javaScriptNamed(const QString& name) {
    for (const JavaScript choice : {JavaScript::Never, JavaScript::Auto, JavaScript::Always})
        if (name == javaScriptName(choice))
            return choice;
    return std::nullopt;
}
