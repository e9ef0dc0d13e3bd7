/*
 * Holds a run's results in a model, shows them through a sorting and filtering proxy, and hands
 * out the chosen ones. Appended lines wait in pending_ until a timer or a reader calls catchUp(),
 * which passes them to the model in one batch. The model keeps each line beside its ready-made row
 * texts, and the filter, the view and the copied text all read those texts. Row numbers come in
 * two kinds, the proxy's as shown and the model's in order of arrival, and a shown row must be
 * mapped to the model before it indexes the lines.
 */
#include "app/ResultsTable.h"

#include "report/ResultRows.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The lines, their row texts worked out once as they come.
class ResultsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces everything inside a model reset, so the proxy and the view drop their old rows.
    // lines_ and texts_ must stay of equal length, since one row number indexes both.
    void setLines(std::vector<LineFinished> lines) {
        beginResetModel();
        lines_ = std::move(lines);
        texts_.clear();
        for (const LineFinished& line : lines_)
            texts_.push_back(resultTableRow(line));
        endResetModel();
    }
    // Rows come in batches: the sorted and filtered view takes a batch in one step, where row by
    // row it would sort again for every line of a long run.
    void append(const std::vector<LineFinished>& lines) {
        // beginInsertRows() takes the last row inclusive: 3 lines added to 5 make rows 5 to 7. An
        // empty batch would announce 5 to 4, a range Qt does not accept.
        if (lines.empty())
            return;
        const int first = int(lines_.size());
        beginInsertRows({}, first, first + int(lines.size()) - 1);
        for (const LineFinished& line : lines) {
            lines_.push_back(line);
            texts_.push_back(resultTableRow(line));
        }
        endInsertRows();
    }
    [[nodiscard]] const std::vector<LineFinished>& lines() const { return lines_; }
    [[nodiscard]] const QStringList& texts(int row) const { return texts_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent) const override {
        // Only the invisible root has rows; a cell reports none, as a flat table must.
        return parent.isValid() ? 0 : int(lines_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : ResultColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const QStringList& row = texts_[std::size_t(index.row())];
        const QString& text = row[index.column()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return text;
        case Qt::UserRole: // what the column sorts by: counts as numbers
            // As text "10" would sort before "9". An empty count becomes -1 and so sorts below 0.
            if (index.column() == NumberColumn || index.column() == KeyCountColumn ||
                index.column() == PageCountColumn)
                return text.isEmpty() ? -1 : text.toInt();
            return text;
        case Qt::ForegroundRole:
            if (lines_[std::size_t(index.row())].failure)
                return QColor(0xB0, 0x00, 0x00);
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return resultTableCaptions().value(section);
        return {};
    }

private:
    std::vector<LineFinished> lines_;
    std::vector<QStringList> texts_;
};

namespace {

// Rows with the text anywhere (any letter case) and of the outcome asked for.
class ResultsFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Both conditions are stored before the proxy is told to test its rows again, so no row is
    // judged by a mix of old and new.
    void narrow(const QString& text, int outcome) {
        text_ = text;
        outcome_ = outcome;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        const auto* model = static_cast<const ResultsModel*>(sourceModel());
        const QStringList& texts = model->texts(row);
        // Matches by the text in the outcome column: choice 2 in the list stands for
        // LineOutcome(1), and the row stays if its text is that outcome's.
        if (outcome_ > 0 && texts[OutcomeColumn] != outcomeText(LineOutcome(outcome_ - 1)))
            return false;
        return text_.isEmpty() || std::any_of(texts.begin(), texts.end(), [this](const QString& t) {
                   return t.contains(text_, Qt::CaseInsensitive);
               });
    }

private:
    QString text_;
    int outcome_ = 0; // 0: any, else LineOutcome + 1
};

} // namespace

ResultsTable::ResultsTable(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("Найти:"), this);
    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("resultsFilter"));
    filter->setAccessibleName(QStringLiteral("Найти"));
    filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(filter);
    outcome = new QComboBox(this);
    outcome->setObjectName(QStringLiteral("resultsOutcome"));
    outcome->setAccessibleName(QStringLiteral("Итог"));
    // The position in this list is the filter's code, so the items after the first must follow the
    // order of LineOutcome's values.
    outcome->addItems({QStringLiteral("Все"), outcomeText(LineOutcome::KeysFound),
                       outcomeText(LineOutcome::NoKeys), outcomeText(LineOutcome::Failed)});
    row->addWidget(filterLabel);
    row->addWidget(filter, 1);
    row->addWidget(outcome);
    layout->addLayout(row);

    model_ = new ResultsModel(this);
    auto* proxy = new ResultsFilter(this);
    proxy->setSourceModel(model_);
    proxy->setSortRole(Qt::UserRole);
    proxy_ = proxy;
    view = new QTableView(this);
    view->setObjectName(QStringLiteral("resultsView"));
    view->setAccessibleName(QStringLiteral("Результаты"));
    view->setModel(proxy_);
    view->setSortingEnabled(true);
    view->sortByColumn(NumberColumn, Qt::AscendingOrder);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(view);

    connect(filter, &QLineEdit::textChanged, this, &ResultsTable::narrow);
    connect(outcome, &QComboBox::currentIndexChanged, this, &ResultsTable::narrow);
    connect(view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The clicked index belongs to the proxy; after sorting or filtering its row is not the
        // line's place in the model.
        const QString url = model_->lines()[std::size_t(proxy_->mapToSource(index).row())].url;
        if (openUrl && !url.isEmpty())
            openUrl(url);
    });
    batch_ = new QTimer(this);
    batch_->setSingleShot(true);
    batch_->setInterval(100);
    connect(batch_, &QTimer::timeout, this, [this] { catchUp(); });
    auto* copy = new QAction(QStringLiteral("Копировать"), view);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies rows only while the table itself has the focus, so the filter box keeps its
    // own copying.
    copy->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(copy);
    connect(copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(chosenText()); });
}

ResultsTable::~ResultsTable() = default;

void ResultsTable::narrow() {
    static_cast<ResultsFilter*>(proxy_)->narrow(filter->text(), outcome->currentIndex());
}

void ResultsTable::setLines(std::vector<LineFinished> lines) {
    // Lines still waiting belong to the results being replaced; kept, they would turn up after the
    // new ones.
    pending_.clear();
    model_->setLines(std::move(lines));
    // Column widths are fitted here only; rows appended later leave them as they are.
    view->resizeColumnsToContents();
}

void ResultsTable::append(const LineFinished& line) {
    pending_.push_back(line);
    // A running timer is not restarted, so a steady flow of lines cannot keep putting the batch
    // off.
    if (!batch_->isActive())
        batch_->start();
}

// Const so that the const readers can call it: pending_ is mutable and the model is reached
// through a pointer. When the timer fires after a reader has already emptied pending_, the model
// ignores the empty batch.
void ResultsTable::catchUp() const {
    model_->append(pending_);
    pending_.clear();
}

const std::vector<LineFinished>& ResultsTable::lines() const {
    catchUp();
    return model_->lines();
}

// Gives model rows in the order shown. With nothing selected it takes every row that passes the
// filter, so a narrowed table yields just its visible part.
std::vector<int> ResultsTable::chosenRows() const {
    catchUp();
    std::vector<int> rows;
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        for (int row = 0; row < proxy_->rowCount(); ++row)
            rows.push_back(proxy_->mapToSource(proxy_->index(row, 0)).row());
        return rows;
    }
    // The selection model does not promise the shown order. Sorting the pairs by shown row puts
    // rows clicked as 7, then 2, back to 2, 7.
    std::vector<std::pair<int, int>> inOrder; // shown row, model row
    for (const QModelIndex& index : selected)
        inOrder.emplace_back(index.row(), proxy_->mapToSource(index).row());
    std::sort(inOrder.begin(), inOrder.end());
    for (const auto& [shown, row] : inOrder)
        rows.push_back(row);
    return rows;
}

std::vector<LineFinished> ResultsTable::chosenLines() const {
    std::vector<LineFinished> chosen;
    // chosenRows() has already caught up, so each row it names is present in the model.
    for (const int row : chosenRows())
        chosen.push_back(model_->lines()[std::size_t(row)]);
    return chosen;
}

std::vector<HitsDialog::Line> ResultsTable::chosenHits() const {
    std::vector<HitsDialog::Line> shown;
    for (const LineFinished& line : chosenLines())
        shown.push_back({line.line, line.url, line.hits});
    return shown;
}

QString ResultsTable::chosenText() const {
    // The captions come even when no row is chosen; the text is then that one line.
    QString text = resultTableCaptions().join(u'\t') + u'\n';
    for (const int row : chosenRows())
        text += model_->texts(row).join(u'\t') + u'\n';
    return text;
}
