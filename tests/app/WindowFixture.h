#pragma once

#include "TMainForm.h"
#include "TMemo.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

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

    // Processes events until the current run has ended and its object is gone.
    bool waitForRunEnd(int timeoutMs = 60000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (form->Scraper && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !form->Scraper;
    }

    void TearDown() override {
        if (form && form->Scraper) {
            form->StopButtonClick();
            waitForRunEnd();
        }
        // A run's object deletes itself once its thread has finished.
        for (int i = 0; i < 100; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(2);
        }
    }
};
