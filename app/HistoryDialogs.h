#pragma once

#include "app/HitsDialog.h"
#include "app/ResultsTable.h"
#include "history/HistoryDatabase.h"
#include "history/RunChanges.h"
#include "history/RunComparison.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// What the history's dialogs ask of the window: to export results as «В Excel» does, and to show
// where keys were found.
struct HistoryActions {
    std::function<void(const std::vector<LineFinished>& lines)> exportLines;
    // A table for a spreadsheet, its first row the captions, written and opened as «В Excel».
    std::function<void(const QList<QStringList>& rows)> exportTable;
    std::function<void(const std::vector<HitsDialog::Line>& lines)> showHits;
    // The run's lists and options back into the window, for a run of them again.
    std::function<void(const RunRecord& run)> repeatRun;
    std::function<void(const QUrl& url)> openUrl; // a loaded URL, in the browser
};

// «История запусков»: the kept runs, newest first (start, URL lines, lines with keys, failed lines,
// how it ended). A run can be shown, exported like «В Excel», compared (two selected runs with
// each other, one with the run before it over the same URL lines), or repeated: its lists and
// options put back into the window. Reads the history file only;
// a file that cannot be read is said in the dialog. Esc closes it.
class HistoryDialog : public QDialog {
public:
    HistoryDialog(QWidget* parent, const QString& historyFile, HistoryActions actions);
    ~HistoryDialog() override;

    QTableWidget* runsTable;
    QLabel* status; // what cannot be done, and why
    QPushButton* showButton;
    QPushButton* compareButton;
    QPushButton* exportButton;
    QPushButton* repeatButton; // «Повторить запуск»

    void showRun();
    void compareRuns();
    void exportRun();
    void repeatRun();

private:
    void fill();
    void followSelection();
    [[nodiscard]] std::vector<qint64> selectedRuns() const; // oldest first

    std::unique_ptr<HistoryDatabase> history_;
    HistoryActions actions_;
};

// One kept run's results, read only, in the window's results table (ResultsTable).
class KeptRunDialog : public QDialog {
public:
    KeptRunDialog(QWidget* parent, const RunSummary& run, std::vector<LineFinished> lines,
                  HistoryActions actions);

    ResultsTable* table;
    QPushButton* hitsButton;
    QPushButton* exportButton;

    void showHits();

private:
    HistoryActions actions_;
};

// Two kept runs compared: what they differ in above, then «URL | появились | пропали | ошибка»
// for every URL line compared, the cells that changed marked; «В Excel» writes the table for a
// spreadsheet.
class ChangesDialog : public QDialog {
public:
    ChangesDialog(QWidget* parent, const RunSummary& before, const RunSummary& now,
                  const RunComparison& comparison, HistoryActions actions);

    QTableWidget* table;
    QLabel* summary;
    QLabel* notes; // hidden when the runs looked for the same keys with the same options
    QPushButton* excelButton;

private:
    void exportTable();

    HistoryActions actions_;
};

// Whether a cell of the comparison is marked as changed.
[[nodiscard]] bool isMarkedChanged(const QTableWidget* table, int row, int column);

// A cell of those tables: selectable, never edited.
[[nodiscard]] QTableWidgetItem* historyCell(const QString& text);

// A read-only table of whole rows with these column captions, for the history's dialogs.
[[nodiscard]] QTableWidget* historyTable(QWidget* parent, const QStringList& captions,
                                         const QString& accessibleName);
