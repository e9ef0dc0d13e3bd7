#pragma once

#include "scraper/RunEvents.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <vector>

class QTableWidget;

// Where the keys of one URL line were found: a table of the key, the page (a link that opens in
// the browser) and the words around the key there, sortable by any column; Ctrl+C copies the
// selected rows as tab-separated text; Esc closes it. A line without hits says so.
class HitsDialog : public QDialog {
public:
    HitsDialog(QWidget* parent, const QString& line, const QString& url,
               const std::vector<KeyHit>& hits, std::function<void(const QUrl&)> openUrl);

    QTableWidget* table;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void copySelection();
};
