/*
 * Puts one stored run into a results table and passes what the user does there to the callbacks in
 * actions_. The lines arrive already read and are moved into the table, which is from then on
 * their only holder: both the export and the list of hits ask the table for them. Each callback
 * may be empty, in which case its action does nothing.
 */
#include "app/HistoryDialogs.h"

#include "history/HistoryTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

KeptRunDialog::KeptRunDialog(QWidget* parent, const RunSummary& run,
                             std::vector<LineFinished> lines, HistoryActions actions)
    : QDialog(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("KeptRunDialog"));
    setWindowTitle(QStringLiteral("Запуск от ") + localTimeText(run.run.startedMs));
    auto* layout = new QVBoxLayout(this);
    // Has to come before the lines are moved into the table below, as the count of finished lines
    // is taken from them. A run that was stopped early can show fewer than its URL list has.
    layout->addWidget(new QLabel(QStringLiteral("Итог: %1. Готово строк: %2 из %3.")
                                     .arg(endingWords(run))
                                     .arg(lines.size())
                                     .arg(run.run.urls.size()),
                                 this));
    table = new ResultsTable(this);
    // The lambda reads actions_ through this, which holds because the table is a child of the
    // dialog and does not outlive it.
    table->openUrl = [this](const QString& url) {
        if (actions_.openUrl)
            actions_.openUrl(QUrl(url));
    };
    table->setLines(std::move(lines));
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    hitsButton =
        buttons->addButton(QStringLiteral("Где найдены ключи…"), QDialogButtonBox::ActionRole);
    exportButton = buttons->addButton(QStringLiteral("В Excel"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(hitsButton, &QPushButton::clicked, this, &KeptRunDialog::showHits);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (actions_.exportLines)
            actions_.exportLines(table->lines());
    });
    resize(1000, 460);
}

// The chosen lines' hits; with no line selected, every line's shown.
void KeptRunDialog::showHits() {
    const std::vector<HitsDialog::Line> shown = table->chosenHits();
    // An empty choice opens no window.
    if (actions_.showHits && !shown.empty())
        actions_.showHits(shown);
}
