/*
 * Shows the results of one kept run as a read-only table. The dialog owns its lines, and table row
 * i stands for lines_[i]; showHits depends on that when it turns selected rows back into lines, so
 * the table must not be sorted or rearranged by itself. Showing hits and exporting are left to the
 * callbacks in actions_, either of which may be empty.
 */
#include "app/HistoryDialogs.h"

#include "history/HistoryTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

KeptRunDialog::KeptRunDialog(QWidget* parent, const RunSummary& run,
                             std::vector<LineFinished> lines, HistoryActions actions)
    : QDialog(parent), lines_(std::move(lines)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("KeptRunDialog"));
    setWindowTitle(QStringLiteral("Запуск от ") + localTimeText(run.run.startedMs));
    auto* layout = new QVBoxLayout(this);
    // Reads lines_, since the parameter was moved from above. The counts may differ: 7 kept lines
    // for a list of 10 read «7 из 10».
    layout->addWidget(new QLabel(QStringLiteral("Итог: %1. Готово строк: %2 из %3.")
                                     .arg(endingWords(run))
                                     .arg(lines_.size())
                                     .arg(run.run.urls.size()),
                                 this));
    table = historyTable(this,
                         {QStringLiteral("URL из списка"), QStringLiteral("URL загруженный"),
                          QStringLiteral("Найденные ключи"), QStringLiteral("Ошибка")},
                         QStringLiteral("Результаты запуска"));
    table->setRowCount(int(lines_.size()));
    for (int row = 0; row < int(lines_.size()); ++row) {
        const LineFinished& line = lines_[std::size_t(row)];
        // The order must match the captions above. A line without a failure gets an empty cell.
        const QStringList texts{line.line, line.url, line.foundText(),
                                line.failure.value_or(QString())};
        for (int column = 0; column < int(texts.size()); ++column)
            table->setItem(row, column, historyCell(texts[column]));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    hitsButton =
        buttons->addButton(QStringLiteral("Где найдены ключи…"), QDialogButtonBox::ActionRole);
    exportButton = buttons->addButton(QStringLiteral("В Excel"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(hitsButton, &QPushButton::clicked, this, &KeptRunDialog::showHits);
    connect(table, &QTableWidget::cellDoubleClicked, this, &KeptRunDialog::showHits);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // Exports the whole run, whatever rows are selected.
        if (actions_.exportLines)
            actions_.exportLines(lines_);
    });
    resize(900, 420);
}

// The selected lines' hits; with no line selected, every line's.
void KeptRunDialog::showHits() {
    // The set keeps the lines in table order, however the rows were selected.
    std::set<int> rows;
    for (const QModelIndex& row : table->selectionModel()->selectedRows())
        rows.insert(row.row());
    if (rows.empty())
        for (int row = 0; row < int(lines_.size()); ++row)
            rows.insert(row);
    std::vector<HitsDialog::Line> shown;
    for (int row : rows) {
        const LineFinished& line = lines_[std::size_t(row)];
        shown.push_back({line.line, line.url, line.hits});
    }
    // Lines without hits are passed on too; only a run with no lines at all opens nothing.
    if (actions_.showHits && !shown.empty())
        actions_.showHits(shown);
}
