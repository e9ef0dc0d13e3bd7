/*
 * Shows keys found on pages, with the words around each, and draws the key in bold. The
 * constructor picks the title and heading by whether it was given one line or several, then
 * fillTable makes one row per hit. The context cells hold the marked plain text; hitContextHtml
 * turns the marks into bold when HitContextDelegate paints a cell and when its tooltip is made,
 * while copying takes the plain text. pageColumn_ is set in fillTable and tells the click handler
 * which column holds links.
 */
#include "app/HitsDialog.h"

#include "run/HitMarks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <set>

namespace {

// "1 строка", "2 строки", "5 строк", "21 строка".
QString lineCountText(int count) {
    // The last two digits decide first, because 11 to 14 break the pattern of the last digit: 21
    // gives "строка", but 11 and 112 give "строк". Zero falls through to "строк".
    const int lastTwo = count % 100;
    const int last = count % 10;
    const QString noun = lastTwo >= 11 && lastTwo <= 14 ? QStringLiteral("строк")
                         : last == 1                    ? QStringLiteral("строка")
                         : last >= 2 && last <= 4       ? QStringLiteral("строки")
                                                        : QStringLiteral("строк");
    return QStringLiteral("%1 %2").arg(count).arg(noun);
}

// Draws a cell's text as rich text, so that the key inside the words around stands out.
class HitContextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Works in two passes. The style first draws the cell with its text removed, which gives
        // the background, selection and focus; the rich text then goes on top. Leaving the text in
        // would draw it twice, once with the raw marks.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString context = cell.text;
        cell.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

        QTextDocument document;
        document.setDefaultFont(cell.font);
        document.setDocumentMargin(0);
        document.setHtml(hitContextHtml(context));
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
        QAbstractTextDocumentLayout::PaintContext paint;
        // The document has its own palette, so the selected state is carried over by hand;
        // otherwise the text would keep its ordinary colour on the selection background.
        paint.palette.setColor(QPalette::Text,
                               cell.palette.color(cell.state & QStyle::State_Selected
                                                      ? QPalette::HighlightedText
                                                      : QPalette::Text));
        painter->save();
        // Moves the origin to the left edge of the text area, with the document centred
        // vertically: a document 16 high in an area of 24 starts 4 below the top.
        painter->translate(text.left(),
                           text.top() + (text.height() - document.size().height()) / 2);
        // Coordinates are relative to the moved origin by now, hence the rectangle shifted back to
        // zero. It cuts a long context at the right edge of the cell, since the document does not
        // wrap.
        painter->setClipRect(text.translated(-text.topLeft()));
        document.documentLayout()->draw(painter, paint);
        painter->restore();
    }
};

} // namespace

// Walks from one pair of marks to the next, escaping the pieces between and inside them
// separately, so only the bold tags added here act as markup. If the marks were one character
// long, "key" marked within "a key b" would give open 2 and close 6: "a " goes out plain, the 3
// characters from 3 on in bold, and the search goes on at 7. An opening mark without a closing one
// ends the loop and stays in the text.
QString hitContextHtml(const QString& context) {
    QString html;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = context.indexOf(HitMarkOpen, from);
        const qsizetype close =
            open < 0 ? -1 : context.indexOf(HitMarkClose, open + HitMarkOpen.size());
        if (close < 0)
            break;
        html += context.mid(from, open - from).toHtmlEscaped() + QStringLiteral("<b>") +
                context.mid(open + HitMarkOpen.size(), close - open - HitMarkOpen.size())
                    .toHtmlEscaped() +
                QStringLiteral("</b>");
        from = close + HitMarkClose.size();
    }
    return html + context.mid(from).toHtmlEscaped();
}

HitsDialog::HitsDialog(QWidget* parent, const std::vector<Line>& lines,
                       std::function<void(const QUrl&)> openUrl)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HitsDialog"));
    const bool one = lines.size() == 1;
    // A single line is named by its URL, or by the line itself when the URL is empty; any other
    // number of lines, none included, is named by the count.
    const QString what =
        one ? (lines.front().url.isEmpty() ? lines.front().line : lines.front().url)
            : lineCountText(int(lines.size()));
    setWindowTitle(QStringLiteral("Где найдены ключи — ") + what);
    auto* layout = new QVBoxLayout(this);
    if (one && !lines.front().line.isEmpty()) {
        const Line& line = lines.front();
        auto* heading = new QLabel(
            line.url.isEmpty() ? line.line : line.line + QStringLiteral(" → ") + line.url, this);
        heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(heading);
    }
    bool anyHits = false;
    for (const Line& line : lines)
        anyHits = anyHits || !line.hits.empty();
    if (!anyHits)
        layout->addWidget(new QLabel(one ? QStringLiteral("На этой строке ключи не найдены.")
                                         : QStringLiteral("На этих строках ключи не найдены."),
                                     this));

    table = new QTableWidget(this);
    table->setAccessibleName(QStringLiteral("Где найдены ключи"));
    fillTable(lines);
    // openUrl is captured by value because clicks come long after the constructor has returned.
    // The address is read from the table at the time of the click, so it is the right one after
    // sorting too.
    connect(table, &QTableWidget::cellClicked, this, [this, openUrl](int row, int column) {
        if (column == pageColumn_ && openUrl)
            openUrl(QUrl(table->item(row, column)->text()));
    });
    layout->addWidget(table);
    resize(900, 400);
}

// The extra first column for several lines shifts the others: key, page and context are at 0, 1, 2
// for one line and at 1, 2, 3 for more. The captions must keep this same order. Each cell of a row
// gets an item, which copySelection relies on.
void HitsDialog::fillTable(const std::vector<Line>& lines) {
    const bool withLine = lines.size() > 1;
    const int keyColumn = withLine ? 1 : 0;
    pageColumn_ = keyColumn + 1;
    const int contextColumn = keyColumn + 2;
    QStringList captions = {QStringLiteral("Ключ"), QStringLiteral("Страница"),
                            QStringLiteral("Слова вокруг")};
    if (withLine)
        captions.prepend(QStringLiteral("URL из списка"));
    table->setColumnCount(int(captions.size()));
    table->setHorizontalHeaderLabels(captions);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // The table does not take over a delegate set for a column; having the table as its parent is
    // what frees it.
    table->setItemDelegateForColumn(contextColumn, new HitContextDelegate(table));
    QFont linkFont = table->font();
    linkFont.setUnderline(true);
    for (const Line& line : lines)
        for (const KeyHit& hit : line.hits) {
            const int row = table->rowCount();
            table->insertRow(row);
            if (withLine)
                table->setItem(row, 0, new QTableWidgetItem(line.line));
            table->setItem(row, keyColumn, new QTableWidgetItem(hit.key));
            auto* page = new QTableWidgetItem(hit.page);
            page->setFont(linkFont);
            page->setForeground(palette().link());
            page->setToolTip(QStringLiteral("Открыть в браузере"));
            table->setItem(row, pageColumn_, page);
            auto* context = new QTableWidgetItem(hit.context);
            context->setToolTip(hitContextHtml(hit.context));
            table->setItem(row, contextColumn, context);
        }
    // The order they were found in, until the user sorts by a column.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the indicator's column, so the indicator has to be
    // cleared beforehand. It also has to come after the rows are filled: in a sorting table a row
    // may move as soon as one cell is set, and the next cells would land in another row.
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
}

void HitsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    // Other keys go on to QDialog, which closes the dialog on Esc.
    QDialog::keyPressEvent(event);
}

void HitsDialog::copySelection() {
    // A selected row brings one item per column; the set reduces them to one entry per row and
    // puts the rows in table order, whatever order they were selected in.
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
