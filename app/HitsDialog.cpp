#include "app/HitsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

enum Column { KeyColumn, PageColumn, ContextColumn };

} // namespace

HitsDialog::HitsDialog(QWidget* parent, const QString& line, const QString& url,
                       const std::vector<KeyHit>& hits, std::function<void(const QUrl&)> openUrl)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HitsDialog"));
    setWindowTitle(QStringLiteral("Где найдены ключи"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(url.isEmpty() ? line : line + QStringLiteral(" → ") + url, this);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(heading);
    if (hits.empty())
        layout->addWidget(new QLabel(QStringLiteral("На этой строке ключи не найдены."), this));

    table = new QTableWidget(int(hits.size()), 3, this);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Ключ"), QStringLiteral("Страница"), QStringLiteral("Слова вокруг")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    QFont linkFont = table->font();
    linkFont.setUnderline(true);
    for (int row = 0; row < int(hits.size()); ++row) {
        const KeyHit& hit = hits[std::size_t(row)];
        table->setItem(row, KeyColumn, new QTableWidgetItem(hit.key));
        auto* page = new QTableWidgetItem(hit.page);
        page->setFont(linkFont);
        page->setForeground(palette().link());
        page->setToolTip(QStringLiteral("Открыть в браузере"));
        table->setItem(row, PageColumn, page);
        auto* context = new QTableWidgetItem(hit.context);
        context->setToolTip(hit.context);
        table->setItem(row, ContextColumn, context);
    }
    // The order they were found in, until the user sorts by a column.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
    connect(table, &QTableWidget::cellClicked, this, [this, openUrl](int row, int column) {
        if (column == PageColumn && openUrl)
            openUrl(QUrl(table->item(row, column)->text()));
    });
    layout->addWidget(table);
    resize(900, 400);
}

void HitsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QDialog::keyPressEvent(event);
}

void HitsDialog::copySelection() {
    std::set<int> rows;
    for (const QTableWidgetItem* item : table->selectedItems())
        rows.insert(item->row());
    QString text;
    for (int row : rows) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        text += cells.join(u'\t') + u'\n';
    }
    QApplication::clipboard()->setText(text);
}
