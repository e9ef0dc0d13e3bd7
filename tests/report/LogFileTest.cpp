#include "report/LogFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// A log file the disk cannot take whole is a failure with its cause, and leaves the log before it
// as it was, not one cut short.
TEST(LogFile, ALogTheFileCannotTakeIsAFailureAndLeavesNoCutFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("run.log");
    ASSERT_EQ(writeLinesFile(path, {"before"}), QString());
    const QStringList lines(2000, QString(100, u'x'));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString failure = writeLinesFile(path, lines);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failure, "файл больше, чем разрешено");
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "before\r\n");
}

} // namespace
