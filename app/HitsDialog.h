#pragma once

#include "run/RunEvents.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <vector>

class QTableWidget;

// Where the keys of one or several URL lines were found: a table of the key, the page (a link that
// opens in the browser) and the words around the key there, the key in bold; with several lines a
// first column names the URL line of each row. Sortable by any column; Ctrl+C copies the selected
// rows as tab-separated text (the key marked as the text formats mark it); Esc closes it. Lines
// without hits say so.
class HitsDialog : public QDialog {
public:
    struct Line {
        QString line; // as typed
        QString url;  // as fetched, empty for a blank line
        std::vector<KeyHit> hits;
    };

    HitsDialog(QWidget* parent, const std::vector<Line>& lines,
               std::function<void(const QUrl&)> openUrl);

    QTableWidget* table;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillTable(const std::vector<Line>& lines);
    void copySelection();

    int pageColumn_ = 0;
};

// The words around a hit as rich text: the marked key in bold, everything else as plain text.
[[nodiscard]] QString hitContextHtml(const QString& context);
