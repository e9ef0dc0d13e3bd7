#pragma once

#include "app/HitsDialog.h"
#include "run/RunEvents.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class ResultsModel;

// The results of a run as a table (№ | URL из списка | URL загруженный | Итог | Найденные ключи |
// Ключей | Страниц | Ошибка), sorted by any column, narrowed by a text found anywhere in a row
// and by the outcome; filled at once or line by line while a run goes on. A double click opens the
// loaded URL; the selected rows are copied as tab-separated text (Ctrl+C) or shown with where
// their keys were found.
class ResultsTable : public QWidget {
public:
    explicit ResultsTable(QWidget* parent);
    ~ResultsTable() override;

    void setLines(std::vector<LineFinished> lines);
    // Shown within a tenth of a second, with the lines appended meanwhile.
    void append(const LineFinished& line);
    // The lines appended and not shown yet, into the table now.
    void catchUp() const;
    [[nodiscard]] const std::vector<LineFinished>& lines() const;
    // The selected rows' lines in the table's order; none selected: every row shown.
    [[nodiscard]] std::vector<LineFinished> chosenLines() const;
    // Those lines with where their keys were found, for the hits dialog.
    [[nodiscard]] std::vector<HitsDialog::Line> chosenHits() const;
    // The chosen rows as tab-separated text, the captions first.
    [[nodiscard]] QString chosenText() const;

    QLineEdit* filter;
    QComboBox* outcome; // «Все», «ключи найдены», «не найдены», «ошибка»
    QTableView* view;
    std::function<void(const QString& url)> openUrl;

private:
    void narrow();
    [[nodiscard]] std::vector<int> chosenRows() const; // of the model

    ResultsModel* model_;
    QSortFilterProxyModel* proxy_;
    QTimer* batch_;
    mutable std::vector<LineFinished> pending_;
};
