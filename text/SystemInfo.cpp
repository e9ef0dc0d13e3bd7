/*
 * Wraps system services: a millisecond clock, thread naming and the choice of a writable folder.
 * filesFolder hands the executable's folder and the user's data folder to chooseFilesFolder, which
 * takes the second only when the first is not writable.
 */
#include "text/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pthread.h>
#include <unistd.h>

#include <time.h>

std::int32_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Only the low 32 bits stay: after 2147483647 ms, about 24.9 days, the next value is
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void nameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

QString programFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString chooseFilesFolder(const QString& executableFolder, const QString& dataHome) {
    if (::access(QFile::encodeName(executableFolder).constData(), W_OK) == 0)
        return executableFolder;
    const QString folder = QDir(dataHome).filePath(QStringLiteral("sitekeys"));
    QDir().mkpath(folder);
    return folder + u'/';
}

QString filesFolder() {
    return chooseFilesFolder(programFolder(),
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}
