#include "render/Browser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

// A browser that ignores Browser.close and the pipe's end and has a child of its own, in a folder
// of the test's own: what is left of it is the processes whose command line names the folder.
class BrowserProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        program = folder.filePath("stand-in-browser");
        ASSERT_TRUE(QFile::copy(QStringLiteral(STAND_IN_BROWSER), program));
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    [[nodiscard]] std::vector<pid_t> processesLeft() const {
        std::vector<pid_t> left;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().contains(folder.path().toUtf8()))
                left.push_back(pid_t(pid.toInt()));
        }
        return left;
    }
    // Both of its processes are there: the browser and its child.
    void waitForBoth() const {
        QElapsedTimer clock;
        clock.start();
        while (processesLeft().size() < 2 && clock.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_EQ(processesLeft().size(), 2u);
    }
    [[nodiscard]] bool noneLeft() const {
        QElapsedTimer clock;
        clock.start();
        while (!processesLeft().empty() && clock.elapsed() < 5000)
            QThread::msleep(20);
        return processesLeft().empty();
    }

    QTemporaryDir folder;
    QString program;
};

TEST_F(BrowserProcessTest, NothingOfTheBrowserOutlivesItsEnd) {
    { // the run's end
        Browser browser(program);
        waitForBoth();
    }
    EXPECT_TRUE(noneLeft()) << "after the end";

    { // a stop while the browser is asked for a tab
        Browser browser(program);
        waitForBoth();
        std::stop_source stop;
        std::thread stopper([&] {
            QThread::msleep(200);
            stop.request_stop();
        });
        EXPECT_THROW((void)browser.openTab({}, stop.get_token()), Browser::Stopped);
        stopper.join();
    }
    EXPECT_TRUE(noneLeft()) << "after a stop";

    { // the browser itself killed
        Browser browser(program);
        waitForBoth();
        const std::vector<pid_t> both = processesLeft();
        ::kill(*std::min_element(both.begin(), both.end()), SIGKILL);
        QThread::msleep(100);
    }
    EXPECT_TRUE(noneLeft()) << "after the browser was killed";
}

} // namespace
