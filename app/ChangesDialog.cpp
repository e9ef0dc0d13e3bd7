/*
 * Fills a table with the differences between two runs and hands that table on for export. The
 * constructor does all the reading: it turns each LineChange into one row of four cells, and
 * copies only texts and flags, so the runs and the comparison need not outlive it. Whether a cell
 * counts as changed is stored in the item itself, where isMarkedChanged finds it again. The export
 * reads the finished table back, so it carries the same words as the screen.
 */
#include "app/HistoryDialogs.h"

#include "history/HistoryTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// One above Qt::UserRole, so the flag stays clear of the first free role, which the history list
// uses for run ids.
constexpr int ChangedRole = Qt::UserRole + 1;

// The flag is stored for unchanged cells too, so a later reader can ask the data instead of
// guessing from the colour or the font.
QTableWidgetItem* cell(const QString& text, bool changed) {
    QTableWidgetItem* item = historyCell(text);
    item->setData(ChangedRole, changed);
    if (changed) {
        item->setBackground(QColor(0xFF, 0xEC, 0xB3));
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        item->setToolTip(QStringLiteral("изменилось"));
    }
    return item;
}

QString urlText(const LineChange& change) {
    switch (change.listed) {
    case LineChange::Listed::Added:
        return change.url + QStringLiteral(" (новая строка списка)");
    case LineChange::Listed::Removed:
        return change.url + QStringLiteral(" (убрана из списка)");
    case LineChange::Listed::InBoth:
        break;
    }
    return change.url;
}

// The keys that disappeared, then the pages where a key still found is no longer found: a line
// each.
QString disappearedText(const LineChange& change) {
    QStringList parts = change.disappeared;
    // A lost page is left out when its key is already listed as gone. With disappeared {a} and
    // pagesLost {a on p1, b on p2}, the text is "a" and then "b — больше не на p2".
    for (const KeyHit& hit : change.pagesLost)
        if (!change.disappeared.contains(hit.key))
            parts << QStringLiteral("%1 — больше не на %2").arg(hit.key, hit.page);
    return parts.join(u'\n');
}

} // namespace

// A position without an item counts as unmarked, so any row and column may be asked for.
bool isMarkedChanged(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item && item->data(ChangedRole).toBool();
}

ChangesDialog::ChangesDialog(QWidget* parent, const RunSummary& before, const RunSummary& now,
                             const RunComparison& comparison, HistoryActions actions)
    : QDialog(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("ChangesDialog"));
    setWindowTitle(QStringLiteral("Что изменилось: %1 → %2")
                       .arg(localTimeText(before.run.startedMs), localTimeText(now.run.startedMs)));
    auto* layout = new QVBoxLayout(this);
    const std::vector<LineChange>& changes = comparison.changes;
    notes = new QLabel(comparison.notes().join(u'\n'), this);
    notes->setWordWrap(true);
    notes->setVisible(!notes->text().isEmpty());
    layout->addWidget(notes);
    int changed = 0;
    for (const LineChange& change : changes)
        changed += change.changed() ? 1 : 0;
    summary = new QLabel(
        QStringLiteral("Изменились строк: %1 из %2.").arg(changed).arg(changes.size()), this);
    layout->addWidget(summary);
    table = historyTable(this,
                         {QStringLiteral("URL"), QStringLiteral("появились"),
                          QStringLiteral("пропали"), QStringLiteral("ошибка")},
                         QStringLiteral("Что изменилось"));
    table->setRowCount(int(changes.size()));
    for (int row = 0; row < int(changes.size()); ++row) {
        const LineChange& change = changes[std::size_t(row)];
        // Only a failure that came or went marks the cell; when both runs failed, or neither did,
        // it stays plain.
        const bool failureChanged = change.failedBefore.has_value() != change.failedNow.has_value();
        table->setItem(row, 0, cell(urlText(change), change.listed != LineChange::Listed::InBoth));
        table->setItem(row, 1, cell(change.appeared.join(u','), !change.appeared.isEmpty()));
        // Either list is enough to mark the cell, since a key can still be found and yet have lost
        // one of its pages.
        table->setItem(row, 2,
                       cell(disappearedText(change),
                            !change.disappeared.isEmpty() || !change.pagesLost.empty()));
        table->setItem(row, 3, cell(failureChangeWords(change), failureChanged));
    }
    // Columns come first because wrapped text takes its height from the column width; the rows
    // then grow to fit the several lines disappearedText can give.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    excelButton = buttons->addButton(QStringLiteral("В Excel"), QDialogButtonBox::ActionRole);
    // With the button off, exportTable is not reached without a callback, which is why it calls
    // actions_.exportTable unchecked.
    excelButton->setEnabled(bool(actions_.exportTable));
    connect(excelButton, &QPushButton::clicked, this, &ChangesDialog::exportTable);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(900, 420);
}

// Captions go in as the first row, then the rows in table order, as text alone. The items are used
// without a null check because the constructor fills all four columns of each row; a column added
// there needs its cell as well.
void ChangesDialog::exportTable() {
    QList<QStringList> rows;
    QStringList captions;
    for (int column = 0; column < table->columnCount(); ++column)
        captions << table->horizontalHeaderItem(column)->text();
    rows << captions;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < table->columnCount(); ++column)
            fields << table->item(row, column)->text();
        rows << fields;
    }
    actions_.exportTable(rows);
}
