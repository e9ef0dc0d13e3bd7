#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

// Tests of the non-window modules run with a core application, so that threads can hand work
// to the main thread's event loop.
int main(int argc, char** argv) {
    // A loopback server writing to a connection its client gave up on must not end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
