#include "app/QtTranslations.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

// Window tests run with a widgets application on the platform that CTest names (offscreen), with
// Qt's own texts in Russian as the program has them.
// Listing the tests needs no application, so that it works without any display at build time.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    installQtTranslations(app);
    return RUN_ALL_TESTS();
}
