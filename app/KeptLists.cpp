/*
 * Stores two lists as text files and a page limit in the settings, and reads them back. Both
 * directions find the files through keptFile, so they always agree on the folder. Errors inside
 * are thrown as Failure; loading turns them into an empty result and saving into a message, so a
 * Failure does not leave either function.
 */
#include "app/KeptLists.h"

#include "report/InputLines.h"
#include "text/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace {

// Made anew for each use. A QSettings writes its pending changes when destroyed, so a value set on
// the temporary is stored by the end of that statement.
QSettings settingsFile() {
    return QSettings(QStringLiteral("sitekeys"), QStringLiteral("sitekeys"));
}

QString keptFile(const QString& name) {
    return QFileInfo(settingsFile().fileName()).path() + u'/' + name;
}

const QString PageLimitKey = QStringLiteral("window/pageLimit");

} // namespace

std::optional<KeptLists> loadKeptLists() {
    const QString urls = keptFile(QStringLiteral("window-urls.txt"));
    const QString keys = keptFile(QStringLiteral("window-keys.txt"));
    // One list without the other is treated as nothing kept.
    if (!QFileInfo::exists(urls) || !QFileInfo::exists(keys))
        return std::nullopt;
    try {
        return KeptLists{
            readInputFile(urls), readInputFile(keys),
            PageLimit.bounded(settingsFile().value(PageLimitKey, PageLimit.byDefault).toInt())};
    } catch (const Failure&) {
        return std::nullopt; // unreadable: the window starts as on a first start
    }
}

QString saveKeptLists(const KeptLists& lists) {
    try {
        // The folder may not exist at the first save, and QSaveFile does not create it.
        QDir().mkpath(QFileInfo(keptFile({})).path());
        writeListFile(keptFile(QStringLiteral("window-urls.txt")), lists.urls);
        writeListFile(keptFile(QStringLiteral("window-keys.txt")), lists.keys);
        settingsFile().setValue(PageLimitKey, lists.pageLimit);
        return {};
    } catch (const Failure& failure) {
        return failure.message();
    }
}

void writeListFile(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed open
    // or a short write leaves the old file alone. The checks stop at the first failure, whose
    // cause errorString then gives. The lines a and b become "a\nb\n"; an empty list makes an
    // empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(
            QStringLiteral("не удалось записать файл %1: %2").arg(path, file.errorString()));
}
