#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests of the non-window modules run with a core application, so that threads can hand work
// to the main thread's event loop.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
