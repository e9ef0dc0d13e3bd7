/*
 * Runs scans against a local server, then opens the history dialogs from the window and compares
 * what they show, export and restore with what the runs produced. The fixture's page contents
 * depend on a phase number, so two scans of the same lists can differ in a known way. Dialogs are
 * looked up by type among the children of the window or of another dialog, and a lookup succeeds
 * only when exactly one is there. Some tests replace the fixture's window by one with other
 * settings or read the history file directly.
 */
#include "WindowFixture.h"
#include "app/HistoryDialogs.h"
#include "history/HistoryDatabase.h"
#include "report/CsvExport.h"
#include "support/LoopbackServer.h"
#include "text/CodePage.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <atomic>

namespace {

// A file that cannot be opened reads the same as an empty one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A cell without an item counts as an empty text, so the list has one entry per column.
QStringList rowTexts(const QTableWidget* table, int row) {
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// The dialogs of type T among parent's children (the dialogs have no meta-object of their own).
template <class T> std::vector<T*> dialogsOf(const QObject* parent) {
    std::vector<T*> found;
    for (QDialog* dialog : parent->findChildren<QDialog*>())
        if (auto* typed = dynamic_cast<T*>(dialog))
            found.push_back(typed);
    return found;
}

// Null means none or several: a closed dialog that is not yet deleted still counts, and would make
// the lookup of a second one fail.
template <class T> T* dialogOf(const QObject* parent) {
    const std::vector<T*> found = dialogsOf<T>(parent);
    return found.size() == 1 ? found.front() : nullptr;
}

// The old selection is dropped first so that the row ends up as the only one selected, which
// matters where two selected runs are compared with each other.
void selectRow(QTableWidget* table, int row) {
    table->clearSelection();
    table->selectRow(row);
}

class HistoryWindowTest : public WindowTest {
protected:
    // Declared before the server because the server's handler reads it: it is built earlier and
    // destroyed later. It is atomic so that the handler may run on another thread.
    std::atomic<int> phase{0};
    LoopbackServer site{[this](const RecordedRequest& request) {
        // In phase 0 the first address has alpha and the second has beta. In phase 1 the first has
        // both words and the second answers with status 500.
        const bool later = phase.load() == 1;
        if (request.target == "/down" && later)
            return ScriptedResponse::status(500, "Internal Server Error");
        if (request.target == "/a")
            return ScriptedResponse::ok(later ? "<p>alpha beta</p>" : "<p>alpha</p>");
        return ScriptedResponse::ok("<p>beta</p>");
    }};

    // The assertion leaves only this helper when it fails; the calling test goes on.
    void scan() {
        form->UrlsMemo->setPlainText(site.origin() + "/a\n" + site.origin() + "/down");
        form->KeysMemo->setPlainText("alpha\nbeta");
        form->StartButton->click();
        ASSERT_TRUE(waitForRunEnd());
    }

    HistoryDialog* openHistory() {
        form->historyButton->click();
        return dialogOf<HistoryDialog>(form.get());
    }
};

// The window keeps its runs; «История…» lists them, newest first, shows one read only with where
// its keys were found, exports it like «В Excel», compares it with the run before it with the
// changed cells marked, and Esc closes each dialog.
TEST_F(HistoryWindowTest, RunsAreKeptShownExportedAndCompared) {
    open();
    form->ScanPagesLimitEdit->setValue(1);
    scan();
    // Copied now, because the second scan replaces the window's results and the older run is
    // checked against these further down.
    const std::vector<LineFinished> first = form->lineResults();
    phase = 1;
    scan();
    const QStringList log = form->LogsMemo->lines();
    EXPECT_FALSE(log.join('\n').contains("истори")) << "nothing of the history in the log";

    HistoryDialog* history = openHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->runsTable->rowCount(), 2);
    // The first column is left out. The newer run has 2 lines, 1 with keys and 1 failed; the older
    // one has 2 lines, both with keys.
    EXPECT_EQ(rowTexts(history->runsTable, 0).mid(1), (QStringList{"2", "1", "1", "завершён"}));
    EXPECT_EQ(rowTexts(history->runsTable, 1).mid(1), (QStringList{"2", "2", "0", "завершён"}));

    selectRow(history->runsTable, 1);
    history->showButton->click();
    auto* kept = dialogOf<KeptRunDialog>(history);
    ASSERT_NE(kept, nullptr);
    QAbstractItemModel* rows = kept->table->view->model();
    ASSERT_EQ(rows->rowCount(), 2);
    QStringList firstRow;
    for (int column = 0; column < rows->columnCount(); ++column)
        firstRow << rows->index(0, column).data().toString();
    // As the window's table shows it; the history keeps no count of pages.
    EXPECT_EQ(firstRow, (QStringList{"1", first[0].line, first[0].url, "ключи найдены", "alpha",
                                     "1", QString(), QString()}));
    kept->table->view->selectRow(0);
    kept->hitsButton->click();
    auto* hits = dialogOf<HitsDialog>(form.get());
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->table->rowCount(), 1);
    QTest::keyClick(kept, Qt::Key_Escape);
    EXPECT_FALSE(kept->isVisible());

    selectRow(history->runsTable, 0);
    history->exportButton->click();
    const QStringList exports = QDir(folder.path()).entryList({"results-*.csv"});
    ASSERT_EQ(exports.size(), 1);
    // Row 0 is the newest run, whose results the window still holds, so writing those gives the
    // bytes the export must match. The file goes to another folder than the export.
    const QString expected = historyFolder.filePath("expected.csv");
    writeResultsCsv(expected, form->lineResults());
    EXPECT_EQ(contentOf(folder.filePath(exports[0])), contentOf(expected));
    EXPECT_EQ(opened, QStringList{folder.filePath(exports[0])});

    // Row 0 is still selected alone, so it is compared with the run before it.
    history->compareButton->click();
    auto* changes = dialogOf<ChangesDialog>(history);
    ASSERT_NE(changes, nullptr);
    ASSERT_EQ(changes->table->rowCount(), 2);
    // Without the first column the cells are keys gained, keys lost and the failure. The first
    // address gained beta; the second lost beta when it began to fail.
    EXPECT_EQ(rowTexts(changes->table, 0).mid(1), (QStringList{"beta", "", ""}));
    EXPECT_EQ(rowTexts(changes->table, 1).mid(1),
              (QStringList{"", "beta", "новая: HTTP 500 Internal Server Error"}));
    // Rows by columns: the address is not marked, and of the other cells just those that hold a
    // change are.
    const bool marked[2][4] = {{false, true, false, false}, {false, false, true, true}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(isMarkedChanged(changes->table, row, column), marked[row][column])
                << row << "," << column;
    EXPECT_FALSE(changes->notes->isVisibleTo(changes)) << "the same lists and options";
    changes->excelButton->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(contentOf(opened[1]).startsWith(
        windows1251().encode(u"\"URL\";\"появились\";\"пропали\";\"ошибка\"\r\n")));
    QTest::keyClick(changes, Qt::Key_Escape);
    EXPECT_FALSE(changes->isVisible());

    // Two runs selected are compared with each other, older first; both, then Esc.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the closed dialog deleted, the one found below must be the one this comparison opens.
    history->runsTable->selectAll();
    history->compareButton->click();
    const std::vector<ChangesDialog*> both = dialogsOf<ChangesDialog>(history);
    ASSERT_EQ(both.size(), 1u) << "the closed one is gone";
    // Gained, not lost: the order of the two runs is by age and not by selection.
    EXPECT_EQ(rowTexts(both[0]->table, 0).mid(1), (QStringList{"beta", "", ""}));
    QTest::keyClick(history, Qt::Key_Escape);
    EXPECT_FALSE(history->isVisible());
}

// The run keeps in its history the keyword and URL lines it read: those of the boxes as the run
// took them, not at «СТАРТ», with a note that the keyword lines changed.
TEST_F(HistoryWindowTest, AKeywordBoxEditedDuringAFetchIsKeptAsTheRunReadIt) {
    open();
    form->ScanPagesLimitEdit->setValue(1);
    // The delay keeps the first fetch open long enough for the boxes to be edited under it.
    LoopbackServer slow{[](const RecordedRequest&) {
        ScriptedResponse response = ScriptedResponse::ok("<p>alpha beta</p>");
        response.delayMs = 400;
        return response;
    }};
    form->UrlsMemo->setPlainText(slow.origin() + "/\n" + slow.origin() + "/first");
    form->KeysMemo->setPlainText("alpha");
    form->StartButton->click();
    // Once the request has arrived, the run has taken its first address line but not yet searched
    // the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.requests().empty(); }, 10000));
    form->KeysMemo->setPlainText("beta");
    form->UrlsMemo->setPlainText(slow.origin() + "/\n" + slow.origin() + "/second");
    ASSERT_TRUE(waitForRunEnd());
    // The first line reports beta too, although its fetch began under alpha: the keywords are read
    // after the page has come.
    EXPECT_EQ(form->Data_ICQ(), (QStringList{"beta", "beta"}));
    EXPECT_TRUE(form->LogsMemo->lines().join('\n').contains("Список ключевых слов изменён"));

    HistoryDatabase history(historyFolder.filePath("history.sqlite"));
    const std::vector<RunSummary> runs = history.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].run.keywords, QStringList{"beta"});
    // The second line had not been reached when the box was edited, so the run keeps its new text.
    EXPECT_EQ(runs[0].run.urls, (QStringList{slow.origin() + "/", slow.origin() + "/second"}));
    EXPECT_TRUE(QJsonDocument::fromJson(runs[0].run.options.toUtf8())["keywordsChanged"].toBool())
        << runs[0].run.options.toStdString();
}

// history/keepRuns keeps the newest runs only; a history that cannot be written is one log line
// and the run's results are whole.
TEST_F(HistoryWindowTest, KeepRunsAndAFileThatCannotBeWritten) {
    WindowTest::open();
    // The first window goes before the next is built, so the two do not exist side by side.
    form.reset();
    MainFormEnvironment limited = environment(folder.path() + "/");
    limited.settings.keepRuns = 1;
    form = std::make_unique<TMainForm>(limited);
    form->show();
    // Two runs against a limit of one: the table must end up with a single row.
    scan();
    scan();
    HistoryDialog* history = openHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->runsTable->rowCount(), 1);
    history->close();

    form.reset();
    MainFormEnvironment broken = environment(folder.path() + "/");
    broken.settings.historyFile = historyFolder.filePath("corrupt.sqlite");
    QFile corrupt(broken.settings.historyFile);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // An SQLite file begins with a fixed header text, so a block of one repeated letter cannot be
    // opened as a database.
    corrupt.write(QByteArray(4096, 'x'));
    corrupt.close();
    form = std::make_unique<TMainForm>(broken);
    form->show();
    scan();
    EXPECT_EQ(form->Data_ICQ(), (QStringList{"alpha", "beta"}));
    const QString log = form->LogsMemo->lines().join('\n');
    // Exactly one line, however many writes the run would have made.
    EXPECT_EQ(log.count("Не удалось записать историю в файл " + broken.settings.historyFile), 1)
        << log.toStdString();
    history = openHistory();
    ASSERT_NE(history, nullptr);
    // The dialog still opens on the unreadable file, with no rows and the reason in its status
    // line.
    EXPECT_EQ(history->runsTable->rowCount(), 0);
    EXPECT_TRUE(history->status->text().contains("Не удалось прочитать историю"));
}

// «Повторить запуск» puts a kept run's lists and options back into the window.
TEST_F(HistoryWindowTest, AKeptRunIsRepeated) {
    open();
    form->ScanPagesLimitEdit->setValue(3);
    form->WordFormsCheck->setChecked(true);
    scan();
    const QStringList urls = form->UrlsMemo->lines();
    // Each restored field gets a different value first, so a match below can come only from the
    // kept run.
    form->UrlsMemo->setPlainText("http://other.test/");
    form->KeysMemo->setPlainText("другой");
    form->ScanPagesLimitEdit->setValue(1);
    form->WordFormsCheck->setChecked(false);

    HistoryDialog* history = openHistory();
    ASSERT_NE(history, nullptr);
    selectRow(history->runsTable, 0);
    EXPECT_TRUE(history->repeatButton->isEnabled());
    history->repeatButton->click();
    EXPECT_EQ(form->UrlsMemo->lines(), urls);
    EXPECT_EQ(form->KeysMemo->lines(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(form->ScanPagesLimitEdit->value(), 3);
    EXPECT_TRUE(form->WordFormsCheck->isChecked());
    EXPECT_TRUE(form->LogsMemo->lines().last().contains("возвращены в окно"));
}

} // namespace
