#include "text/SystemInfo.h"

#include <QCoreApplication>

#include <time.h>

std::int32_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

QString programFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.endsWith(u'/') ? dir : dir + u'/';
}
