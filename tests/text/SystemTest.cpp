/*
 * Checks log time stamps, the choice of folders, the tick counter and the shutdown flag. Fixed
 * dates and locales are compared with literal text, the running clock with times taken on both
 * sides of the call. The flag's test expects it to be clear at the start, so nothing earlier in
 * the process may set it.
 */
#include "text/LogTimeStamp.h"
#include "text/ShuttingDown.h"
#include "text/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(LogTimeStamp, ShortDateThenLongTimeWithoutZone) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDateTime afternoon(QDate(2026, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(formatLogTimeStamp(afternoon, russian), "07.03.2026 14:05:09");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The same moment in another locale: no padding of day and month, a two-digit year, and
    // 14:05:09 on the twelve-hour clock.
    EXPECT_EQ(formatLogTimeStamp(afternoon, english), "3/7/26 2:05:09 PM");
}

// A system without a locale (C, POSIX) gets Russian stamps; a real locale keeps its own.
TEST(LogTimeStamp, RussianWhereTheSystemNamesNoLocale) {
    const QDateTime afternoon(QDate(2027, 1, 2), QTime(14, 5, 9));
    EXPECT_EQ(formatLogTimeStamp(afternoon, logLocaleOf(QLocale::c())), "02.01.2027 14:05:09");
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(logLocaleOf(german), german);
}

// Exactly 00:00:00 leaves only the date; one second later the time is back, zeros included.
TEST(LogTimeStamp, MidnightHasNoTime) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(formatLogTimeStamp(QDateTime(QDate(2026, 3, 7), QTime(0, 0, 0)), russian),
              "07.03.2026");
    EXPECT_EQ(formatLogTimeStamp(QDateTime(QDate(2026, 3, 7), QTime(0, 0, 1)), russian),
              "07.03.2026 00:00:01");
}

// The stamp for now is formatted once a second: it is the formatting of the clock's second at the
// call, also once the second has moved on.
TEST(LogTimeStamp, StampForNowFollowsTheClock) {
    // The second may turn between the two clock readings, so the stamp of either one is accepted.
    const auto stampsAround = [](const QDateTime& before, const QDateTime& after) {
        const QLocale locale = logLocaleOf(QLocale::system());
        return QStringList{formatLogTimeStamp(before, locale), formatLogTimeStamp(after, locale)};
    };
    for (int round = 0; round < 2; ++round) {
        const QDateTime before = QDateTime::currentDateTime();
        const QString first = logTimeStamp();
        const QString second = logTimeStamp();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_TRUE(stampsAround(before, after).contains(first)) << first.toStdString();
        EXPECT_TRUE(stampsAround(before, after).contains(second)) << second.toStdString();
        // Longer than a second, so the next round falls in a later second and a stamp kept from
        // this round would no longer match.
        QThread::msleep(1100);
    }
}

TEST(SystemInfo, ProgramFolderIsTheExecutablesFolder) {
    const QString folder = programFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    // Canonical paths resolve symbolic links, so two spellings of one folder compare equal.
    EXPECT_EQ(QFileInfo(folder).canonicalFilePath() + '/',
              QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() + '/');
}

TEST(SystemInfo, FilesLiveBesideTheProgramWhereItMayWriteElseInTheDataFolder) {
    QTemporaryDir dir;
    const QString writable = dir.filePath("unpacked") + "/";
    ASSERT_TRUE(QDir().mkpath(writable));
    const QString dataHome = dir.filePath("home/.local/share");
    EXPECT_EQ(chooseFilesFolder(writable, dataHome), writable);
    // Choosing the program's own folder must not create the data folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(dataHome));

    // A folder the program cannot write to; root may write anywhere, so a missing folder
    // stands in for it there.
    const QString readOnly = dir.filePath(::geteuid() == 0 ? "missing" : "installed") + "/";
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(readOnly));
        // The owner may read and enter the folder but not create files in it.
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    }
    EXPECT_EQ(chooseFilesFolder(readOnly, dataHome), dataHome + "/sitekeys/");
    EXPECT_TRUE(QFileInfo(dataHome + "/sitekeys").isDir()); // created on first use
}

TEST(SystemInfo, TickCounterAdvancesInMilliseconds) {
    const std::int32_t first = tickCount();
    QThread::msleep(20);
    // Unsigned subtraction stays right when the counter wraps to negative: from 2147483640 to
    // -2147483636 gives 20.
    const std::int32_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(tickCount()) -
                                                           static_cast<std::uint32_t>(first));
    EXPECT_GE(elapsed, 20);
    // The wide limit allows for a busy machine but still catches a wrong unit: 20 ms counted in
    // microseconds would be 20000.
    EXPECT_LT(elapsed, 5000);
}

TEST(ShuttingDown, FlagStartsClearAndStaysSet) {
    EXPECT_FALSE(applicationShuttingDown());
    setApplicationShuttingDown();
    EXPECT_TRUE(applicationShuttingDown());
}

} // namespace
