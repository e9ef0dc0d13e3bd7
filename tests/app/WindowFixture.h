#pragma once

#include "TMainForm.h"
#include "TMemo.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// A main window on a temporary program folder, with the desktop's side effects recorded.
class WindowTest : public testing::Test {
protected:
    QTemporaryDir folder;
    QStringList warnings;
    QStringList errors;
    QStringList opened;
    int programEnds = 0;
    int processEnds = 0;
    std::unique_ptr<TMainForm> form;

    TMainFormEnvironment environment(const QString& programFolder, bool tlsAvailable = true) {
        TMainFormEnvironment result;
        result.programFolder = programFolder;
        result.tlsAvailable = tlsAvailable;
        result.showWarning = [this](const QString& caption, const QString& text) {
            warnings << caption + "|" + text;
        };
        result.showError = [this](const QString& text) { errors << text; };
        result.endProgram = [this] { ++programEnds; };
        result.endProcessNow = [this] { ++processEnds; };
        result.openDocument = [this](const QString& path) { opened << path; };
        return result;
    }

    void open(const QString& programFolder, bool tlsAvailable = true) {
        form = std::make_unique<TMainForm>(environment(programFolder, tlsAvailable));
        form->show();
    }
    void open() { open(folder.path() + "/"); }

    // Runs the event loop until the current run has ended and its object is gone.
    bool waitForRunEnd(int timeoutMs = 60000) {
        const QPointer<TScraper> run = form->Scraper;
        if (run) {
            QEventLoop loop;
            QObject::connect(run, &QObject::destroyed, &loop, &QEventLoop::quit);
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return !form->Scraper && !run;
    }

    void TearDown() override {
        if (form && form->Scraper) {
            form->StopButtonClick();
            waitForRunEnd();
        }
    }
};
