/*
 * Writes a run's results as a workbook of three sheets through libxlsxwriter. writeResultsXlsx
 * opens the workbook, makes one bold format for all sheets and fills them one after another
 * through Sheet, which remembers the longest text of each column. fitColumns turns those lengths
 * into widths, so it comes after a sheet's last cell. Closing the workbook is what writes the
 * file, so errors in writing show up only there.
 */
#include "report/XlsxExport.h"

#include "report/ResultRows.h"
#include "run/HitMarks.h"
#include "text/Failure.h"

#include <QDateTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

namespace {

// Wider than this a column is not made: its long texts wrap or run on.
constexpr int WidestColumn = 80;

// Closes the workbook when an exception leaves writeResultsXlsx, which also frees its memory. The
// result is dropped here, so the normal path closes the workbook itself to see the error.
struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// The worksheet and the formats belong to the workbook, so a Sheet must not be used once that is
// closed.
class Sheet {
public:
    Sheet(lxw_workbook* workbook, const char* name, lxw_format* header)
        : sheet_(workbook_add_worksheet(workbook, name)), header_(header) {
        // libxlsxwriter returns null for a name it does not accept, such as one already used in
        // the workbook.
        if (!sheet_)
            throw Failure(QStringLiteral("no sheet"));
    }

    void headerRow(const QStringList& captions) {
        for (int column = 0; column < int(captions.size()); ++column)
            cell(0, column, captions[column], header_);
        // Freezes above row 1 and left of column 0: the header row stays in view, no column does.
        worksheet_freeze_panes(sheet_, 1, 0);
    }
    // Without a format an empty text writes no cell at all, but its column still gets a width.
    void cell(int row, int column, const QString& text, lxw_format* format = nullptr) {
        const QByteArray bytes = text.toUtf8();
        worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), bytes.constData(),
                               format);
        widen(column, text.size());
    }
    void number(int row, int column, double value) {
        worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), value, nullptr);
        // A number counts as 6 characters, less than the 8 each column starts with, so this only
        // makes sure the column is in widths_.
        widen(column, 6);
    }
    // The words around a hit, the part between the marks in bold.
    void wordsAround(int row, int column, const QString& context, lxw_format* bold) {
        const qsizetype open = context.indexOf(HitMarkOpen);
        const qsizetype close = context.indexOf(HitMarkClose, open + 1);
        // Without a complete pair of marks the text is written as it is.
        if (open < 0 || close < 0) {
            cell(row, column, context);
            return;
        }
        const QByteArray before = context.first(open).toUtf8();
        // In "a [[key]] b" open is 2 and close is 7, so the key starts at 4 and has 7 - 2 - 2 = 3
        // characters; the rest starts at 9.
        const QByteArray key =
            context.sliced(open + HitMarkOpen.size(), close - open - HitMarkOpen.size()).toUtf8();
        const QByteArray after = context.sliced(close + HitMarkClose.size()).toUtf8();
        // The parts point into before, key and after, and the list points into parts, so all of
        // them have to live until the rich string is written. The fixed array keeps those
        // addresses stable while the list grows.
        lxw_rich_string_tuple parts[3];
        std::vector<lxw_rich_string_tuple*> list;
        int count = 0;
        for (const auto& [format, text] :
             {std::pair<lxw_format*, const QByteArray*>{nullptr, &before},
              {bold, &key},
              {nullptr, &after}}) {
            // libxlsxwriter refuses a rich string with an empty fragment.
            if (text->isEmpty())
                continue;
            parts[count] = {format, const_cast<char*>(text->constData())};
            list.push_back(&parts[count++]);
        }
        // A rich string needs at least two fragments. A context of just "[[key]]" leaves one, so
        // it becomes an ordinary cell in bold.
        if (count < 2) {
            cell(row, column,
                 context.sliced(open + HitMarkOpen.size(), close - open - HitMarkOpen.size()),
                 bold);
            return;
        }
        // The list of fragments ends with a null pointer.
        list.push_back(nullptr);
        worksheet_write_rich_string(sheet_, lxw_row_t(row), lxw_col_t(column), list.data(),
                                    nullptr);
        widen(column, context.size());
    }
    void autofilter(int lastRow, int lastColumn) {
        // With no data rows lastRow is 0 and the filter covers the header alone. The lower bound
        // keeps a negative row from wrapping round in the unsigned row type.
        worksheet_autofilter(sheet_, 0, 0, lxw_row_t(std::max(lastRow, 0)), lxw_col_t(lastColumn));
    }
    void fitColumns() {
        // Two characters of room are added before the cap: a longest text of 30 gives 32, one of
        // 100 gives 80. Short columns get 10, from the starting 8.
        for (std::size_t column = 0; column < widths_.size(); ++column)
            worksheet_set_column(sheet_, lxw_col_t(column), lxw_col_t(column),
                                 double(std::min(widths_[column] + 2, WidestColumn)), nullptr);
    }

private:
    // Columns are added on first use, so the sheet need not know their number beforehand.
    void widen(int column, qsizetype length) {
        if (std::size_t(column) >= widths_.size())
            widths_.resize(std::size_t(column) + 1, 8);
        widths_[std::size_t(column)] = std::max(widths_[std::size_t(column)], int(length));
    }

    lxw_worksheet* sheet_;
    lxw_format* header_;
    std::vector<int> widths_;
};

QString timeText(qint64 ms) {
    // 0 stands for a time that is not known, such as the end of a run still going, and gives an
    // empty cell.
    return ms > 0
               ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
               : QString();
}

} // namespace

void writeResultsXlsx(const QString& path, const std::vector<LineFinished>& lines,
                      const RunDescription& run) {
    const QByteArray file = path.toLocal8Bit();
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(file.constData()));
    if (!workbook)
        throw Failure(QStringLiteral("не удалось создать файл %1").arg(path));
    lxw_format* bold = workbook_add_format(workbook.get());
    format_set_bold(bold);

    Sheet results(workbook.get(), "Результаты", bold);
    const QStringList captions = resultTableCaptions();
    results.headerRow(captions);
    for (int i = 0; i < int(lines.size()); ++i) {
        const QStringList row = resultTableRow(lines[std::size_t(i)]);
        for (int column = 0; column < int(row.size()); ++column) {
            // Counts are turned back into numbers so that the spreadsheet sorts and filters them
            // as such. An unknown page count is an empty text and stays an empty cell rather than
            // a 0.
            const bool counted =
                column == NumberColumn || column == KeyCountColumn || column == PageCountColumn;
            if (counted && !row[column].isEmpty())
                results.number(i + 1, column, row[column].toDouble());
            else
                results.cell(i + 1, column, row[column]);
        }
    }
    results.autofilter(int(lines.size()), int(captions.size()) - 1);
    results.fitColumns();

    Sheet hits(workbook.get(), "Где найдены", bold);
    hits.headerRow({QStringLiteral("URL из списка"), QStringLiteral("Ключ"),
                    QStringLiteral("Страница"), QStringLiteral("Слова вокруг")});
    // Row 0 is the header. After the loop row is one past the last hit, so the filter ends at row
    // - 1, which is 0 when there are no hits.
    int row = 1;
    for (const LineFinished& line : lines)
        for (const KeyHit& hit : line.hits) {
            hits.cell(row, 0, line.line);
            hits.cell(row, 1, hit.key);
            hits.cell(row, 2, hit.page);
            hits.wordsAround(row, 3, hit.context, bold);
            ++row;
        }
    hits.autofilter(row - 1, 3);
    hits.fitColumns();

    Sheet about(workbook.get(), "Запуск", bold);
    const QStringList names = {QStringLiteral("Начало"), QStringLiteral("Конец"),
                               QStringLiteral("Итог"), QStringLiteral("Параметры")};
    const QStringList values = {timeText(run.startedMs), timeText(run.endedMs), run.outcome,
                                run.options};
    for (int i = 0; i < int(names.size()); ++i) {
        about.cell(i, 0, names[i], bold);
        about.cell(i, 1, values[i]);
    }
    // The label stands in the row after the four names, row 4, with the first keyword beside it
    // and the others below that one in column 1.
    about.cell(int(names.size()), 0, QStringLiteral("Ключевые строки"), bold);
    for (int i = 0; i < int(run.keywords.size()); ++i)
        about.cell(int(names.size()) + i, 1, run.keywords[i]);
    about.fitColumns();

    // Released first, so that WorkbookCloser does not close the workbook a second time.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw Failure(QStringLiteral("не удалось записать файл %1: %2")
                          .arg(path, QString::fromUtf8(lxw_strerror(closed))));
}
