/*
 * Puts a ResultsTable in a dialog with buttons that act on it. What reaches outside, such as
 * opening a URL, asking for a file name or showing an error, goes through the Actions given at
 * construction; an action left empty is skipped. Hits and copying take the chosen rows, while the
 * workbook takes the whole run.
 */
#include "app/ResultsTableDialog.h"

#include "text/Failure.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

ResultsTableDialog::ResultsTableDialog(QWidget* parent, Actions actions)
    : QDialog(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("ResultsTableDialog"));
    setWindowTitle(QStringLiteral("Таблица результатов"));
    auto* layout = new QVBoxLayout(this);
    table = new ResultsTable(this);
    table->openUrl = [this](const QString& url) {
        if (actions_.openUrl)
            actions_.openUrl(QUrl(url));
    };
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    hitsButton =
        buttons->addButton(QStringLiteral("Где найдены ключи…"), QDialogButtonBox::ActionRole);
    copyButton = buttons->addButton(QStringLiteral("Копировать"), QDialogButtonBox::ActionRole);
    saveButton = buttons->addButton(QStringLiteral("Сохранить как…"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(hitsButton, &QPushButton::clicked, this, &ResultsTableDialog::showHits);
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(table->chosenText()); });
    connect(saveButton, &QPushButton::clicked, this, &ResultsTableDialog::saveWorkbook);
    resize(1000, 520);
}

void ResultsTableDialog::showHits() {
    const std::vector<HitsDialog::Line> shown = table->chosenHits();
    // With no selection chosenHits() returns all rows shown, so it is empty only when the table
    // shows none.
    if (actions_.showHits && !shown.empty())
        actions_.showHits(shown);
}

void ResultsTableDialog::saveWorkbook() {
    // Without a file chooser this ends as a cancelled one does, with an empty path.
    const QString path = actions_.fileToSave
                             ? actions_.fileToSave(QStringLiteral("Сохранить результаты"))
                             : QString();
    if (path.isEmpty())
        return;
    try {
        // lines() first takes in the lines still waiting, so a save during a run holds all results
        // so far, whatever the filter or selection. A Failure ends as a message and the dialog
        // stays open.
        writeResultsXlsx(path, table->lines(),
                         actions_.describeRun ? actions_.describeRun() : RunDescription());
    } catch (const Failure& failure) {
        if (actions_.showError)
            actions_.showError(failure.message());
    }
}
