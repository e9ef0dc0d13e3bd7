/*
 * Lists the kept runs and opens, compares, exports or repeats those selected. The constructor
 * builds the widgets, opens the history and fills the table; from then on each action starts from
 * selectedRuns, which turns selected rows back into run ids, and reads the run afresh from
 * history_. A null history_ means there is nothing to read, and the actions return early on it. A
 * Failure while reading ends up as text in the status label, not outside the dialog. The cell and
 * table helpers at the top also serve the comparison dialog.
 */
#include "app/HistoryDialogs.h"

#include "history/HistoryTexts.h"
#include "text/Failure.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// Setting the flags outright drops the editable flag that a new item has by default.
QTableWidgetItem* historyCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

namespace {

// Right alignment puts units under units, so numbers of different length compare at a glance.
QTableWidgetItem* numberCell(int number) {
    QTableWidgetItem* item = historyCell(QString::number(number));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// Starts with no rows: the caller sets the row count and the items. The table belongs to parent,
// and the accessible name is what a screen reader says for it.
QTableWidget* historyTable(QWidget* parent, const QStringList& captions,
                           const QString& accessibleName) {
    auto* table = new QTableWidget(0, int(captions.size()), parent);
    table->setHorizontalHeaderLabels(captions);
    table->setAccessibleName(accessibleName);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

HistoryDialog::HistoryDialog(QWidget* parent, const QString& historyFile, HistoryActions actions)
    : QDialog(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("История запусков"));
    auto* layout = new QVBoxLayout(this);
    runsTable = historyTable(this,
                             {QStringLiteral("Начат"), QStringLiteral("Строк URL"),
                              QStringLiteral("С ключами"), QStringLiteral("С ошибкой"),
                              QStringLiteral("Итог")},
                             QStringLiteral("Запуски"));
    // Lets several rows be selected at once, which comparing two runs needs.
    runsTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(runsTable);
    status = new QLabel(this);
    status->setWordWrap(true);
    layout->addWidget(status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    showButton = buttons->addButton(QStringLiteral("Показать"), QDialogButtonBox::ActionRole);
    compareButton = buttons->addButton(QStringLiteral("Сравнить"), QDialogButtonBox::ActionRole);
    exportButton = buttons->addButton(QStringLiteral("В Excel"), QDialogButtonBox::ActionRole);
    repeatButton =
        buttons->addButton(QStringLiteral("Повторить запуск"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(showButton, &QPushButton::clicked, this, &HistoryDialog::showRun);
    connect(compareButton, &QPushButton::clicked, this, &HistoryDialog::compareRuns);
    connect(exportButton, &QPushButton::clicked, this, &HistoryDialog::exportRun);
    connect(repeatButton, &QPushButton::clicked, this, &HistoryDialog::repeatRun);
    connect(runsTable, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::followSelection);
    connect(runsTable, &QTableWidget::cellDoubleClicked, this, &HistoryDialog::showRun);

    // A file that does not exist leaves history_ null, and fill then reports an empty history, not
    // an error. When opening or reading throws, history_ is dropped again, so the actions find
    // nothing to work on. The runs are read before the first row is made, so a failed read leaves
    // the table empty.
    try {
        if (QFileInfo::exists(historyFile))
            history_ = std::make_unique<HistoryDatabase>(historyFile);
        fill();
    } catch (const Failure& failure) {
        history_.reset();
        status->setText(QStringLiteral("Не удалось прочитать историю из файла %1: %2")
                            .arg(historyFile, failure.message()));
    }
    // No selection signal has to arrive while the table is filled, so the buttons get their first
    // state from this direct call.
    followSelection();
    resize(720, 420);
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::fill() {
    std::vector<RunSummary> runs = history_ ? history_->runs() : std::vector<RunSummary>();
    if (runs.empty())
        status->setText(QStringLiteral("Запусков в истории пока нет."));
    // Turns the order around to put the newest run on top: runs 1, 2, 3 become rows 3, 2, 1.
    std::reverse(runs.begin(), runs.end());
    runsTable->setRowCount(int(runs.size()));
    for (int row = 0; row < int(runs.size()); ++row) {
        const RunSummary& run = runs[std::size_t(row)];
        QTableWidgetItem* started = historyCell(localTimeText(run.run.startedMs));
        // The id travels with the first cell of the row, and selectedRuns reads it from there.
        // Moving the start time to another column means changing both places.
        started->setData(Qt::UserRole, run.id);
        runsTable->setItem(row, 0, started);
        runsTable->setItem(row, 1, numberCell(int(run.run.urls.size())));
        runsTable->setItem(row, 2, numberCell(run.found));
        runsTable->setItem(row, 3, numberCell(run.failed));
        runsTable->setItem(row, 4, historyCell(endingWords(run)));
    }
    runsTable->resizeColumnsToContents();
}

// Sorting by id makes the order of clicking irrelevant: choosing run 7 and then run 4 still gives
// 4, 7, and compareRuns takes the first as the older one. With nothing selected the result is
// empty.
std::vector<qint64> HistoryDialog::selectedRuns() const {
    std::vector<qint64> ids;
    for (const QModelIndex& row : runsTable->selectionModel()->selectedRows())
        ids.push_back(runsTable->item(row.row(), 0)->data(Qt::UserRole).toLongLong());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Showing, exporting and repeating need exactly one run; comparing takes one or two, since a
// single run can be set against an earlier one. With none, or three and more, all four buttons are
// off.
void HistoryDialog::followSelection() {
    const std::size_t selected = selectedRuns().size();
    showButton->setEnabled(selected == 1);
    exportButton->setEnabled(selected == 1);
    repeatButton->setEnabled(selected == 1);
    compareButton->setEnabled(selected == 1 || selected == 2);
}

void HistoryDialog::showRun() {
    const std::vector<qint64> ids = selectedRuns();
    // The button is off unless one run is selected, but a double click comes here past the button,
    // so the count is checked again.
    if (ids.size() != 1 || !history_)
        return;
    try {
        // The run and its lines are read as constructor arguments, so a Failure leaves no
        // half-built window behind. The dialog gets its own copy of the callbacks.
        auto* dialog = new KeptRunDialog(this, *history_->run(ids.front()),
                                         history_->lines(ids.front()), actions_);
        // Opened without blocking, so several runs can stay open side by side. Each window frees
        // itself when closed, or goes with this dialog, its parent.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    } catch (const Failure& failure) {
        status->setText(QStringLiteral("Не удалось прочитать запуск: ") + failure.message());
    }
}

// Two selected runs, the older against the newer; one selected run, against the run before it
// over the same URL lines.
void HistoryDialog::compareRuns() {
    std::vector<qint64> ids = selectedRuns();
    if (ids.empty() || ids.size() > 2 || !history_)
        return;
    try {
        if (ids.size() == 1) {
            const std::optional<qint64> previous = history_->previousComparableRun(ids.front());
            if (!previous) {
                status->setText(QStringLiteral("Раньше не было законченного запуска по тем же "
                                               "спискам URL и ключей с теми же параметрами: "
                                               "выберите два запуска для сравнения."));
                return;
            }
            // The earlier run goes in front, so that ids[0] is the older and ids[1] the newer in
            // both cases: with run 9 selected and run 5 found, ids becomes 5, 9.
            ids.insert(ids.begin(), *previous);
        }
        // Both runs live only until the end of this block, while the dialog stays open. That works
        // because ChangesDialog takes what it shows into its table during construction and keeps
        // no reference to them.
        const KeptRun before{*history_->run(ids[0]), history_->lines(ids[0])};
        const KeptRun now{*history_->run(ids[1]), history_->lines(ids[1])};
        auto* dialog = new ChangesDialog(this, before.summary, now.summary,
                                         compareKeptRuns(before, now), actions_);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    } catch (const Failure& failure) {
        status->setText(QStringLiteral("Не удалось сравнить запуски: ") + failure.message());
    }
}

// Besides the selection, the callback is checked too, as calling an empty std::function throws. A
// run no longer found in the history is passed over without a message.
void HistoryDialog::repeatRun() {
    const std::vector<qint64> ids = selectedRuns();
    if (ids.size() != 1 || !history_ || !actions_.repeatRun)
        return;
    try {
        if (const std::optional<RunSummary> run = history_->run(ids.front()))
            actions_.repeatRun(run->run);
    } catch (const Failure& failure) {
        status->setText(QStringLiteral("Не удалось прочитать запуск: ") + failure.message());
    }
}

// Passes on the lines as stored, without opening the run in a window first.
void HistoryDialog::exportRun() {
    const std::vector<qint64> ids = selectedRuns();
    if (ids.size() != 1 || !history_ || !actions_.exportLines)
        return;
    try {
        actions_.exportLines(history_->lines(ids.front()));
    } catch (const Failure& failure) {
        status->setText(QStringLiteral("Не удалось прочитать запуск: ") + failure.message());
    }
}
