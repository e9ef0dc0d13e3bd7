#pragma once

#include "app/LinesEdit.h"
#include "app/TMainForm.h"

#include "support/TestHelpers.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A main window on a temporary program folder, with the desktop's side effects recorded.
class WindowTest : public testing::Test {
protected:
    QTemporaryDir folder;
    QTemporaryDir historyFolder; // apart, so that the files folder holds only what runs write
    QStringList warnings;
    QStringList errors;
    QStringList opened;
    QList<QUrl> openedUrls;
    std::vector<ProgramSettings> savedChoices;
    QList<QSize> savedHitsDialogSizes;
    std::vector<KeptLists> savedLists;
    std::optional<KeptLists> keptLists; // what the next window opened starts with
    QString fileToPick;                 // what the file dialogs answer
    int programEnds = 0;
    int processEnds = 0;
    // Declared last and so destroyed first: the callbacks write into the members above, which must
    // outlive the window.
    std::unique_ptr<TMainForm> form;

    MainFormEnvironment environment(const QString& programFolder, bool tlsAvailable = true) {
        MainFormEnvironment result;
        result.programFolder = programFolder;
        result.settings.filesFolder = programFolder;
        result.settings.historyFile = historyFolder.filePath("history.sqlite");
        result.tlsAvailable = tlsAvailable;
        result.showWarning = [this](const QString& caption, const QString& text) {
            warnings << caption + "|" + text;
        };
        result.showError = [this](const QString& text) { errors << text; };
        result.endProgram = [this] { ++programEnds; };
        result.endProcessNow = [this] { ++processEnds; };
        result.openDocument = [this](const QString& path) { opened << path; };
        result.openUrl = [this](const QUrl& url) { openedUrls << url; };
        result.saveScanChoices = [this](const ProgramSettings& settings) {
            savedChoices.push_back(settings);
        };
        result.saveHitsDialogSize = [this](const QSize& size) { savedHitsDialogSizes << size; };
        result.keptLists = keptLists;
        result.saveLists = [this](const KeptLists& lists) { savedLists.push_back(lists); };
        result.fileToOpen = [this](const QString&) { return fileToPick; };
        result.fileToSave = [this](const QString&) { return fileToPick; };
        return result;
    }

    void open(const QString& programFolder, bool tlsAvailable = true) {
        form = std::make_unique<TMainForm>(environment(programFolder, tlsAvailable));
        form->show();
    }
    void open() { open(folder.path() + "/"); }

    // Runs the event loop until the current run has ended and its object is gone.
    bool waitForRunEnd(int timeoutMs = 60000) {
        const bool gone = waitForDestroyed(form->Scraper, timeoutMs);
        return gone && !form->Scraper;
    }

    void TearDown() override {
        // The form is null if the test opened no window or reset it. Stopping and waiting here
        // lets a run end while the window and the lists it reports to still exist.
        if (form && form->Scraper) {
            form->StopButtonClick();
            waitForRunEnd();
        }
    }
};
