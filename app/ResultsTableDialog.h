#pragma once

#include "app/HitsDialog.h"
#include "app/ResultsTable.h"
#include "report/XlsxExport.h"

#include <QDialog>

#include <functional>

class QPushButton;

// «Таблица результатов»: the current or last run's results as a table (ResultsTable), filled live
// while the run goes on; «Где найдены ключи…» for the chosen rows, «Копировать» them as
// tab-separated text, «Сохранить как…» the run as an .xlsx workbook.
class ResultsTableDialog : public QDialog {
public:
    struct Actions {
        std::function<void(const std::vector<HitsDialog::Line>& lines)> showHits;
        std::function<void(const QUrl& url)> openUrl;
        std::function<QString(const QString& caption)> fileToSave; // empty: none chosen
        std::function<void(const QString& text)> showError;
        std::function<RunDescription()> describeRun; // for the workbook's «Запуск» sheet
    };

    ResultsTableDialog(QWidget* parent, Actions actions);

    ResultsTable* table;
    QPushButton* hitsButton;
    QPushButton* copyButton;
    QPushButton* saveButton;

    void showHits();
    void saveWorkbook();

private:
    Actions actions_;
};
