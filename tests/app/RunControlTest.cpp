/*
 * Drives the main window through whole runs against a local server, by buttons, keys and menus,
 * and checks what the user would see: results, log, status line, tables, dialogs and saved files.
 * A test typically fills the two lists, sets the page limit, starts a run and waits for its end
 * before reading the boxes. Where something must be seen in the middle of a run, the server delays
 * its answers and the test turns the event loop until the state appears or a deadline passes. A
 * few tests at the end exercise the line box alone, whose stored lines may run ahead of its
 * painted text.
 */
#include "WindowFixture.h"
#include "app/HitsDialog.h"
#include "app/ResultsTableDialog.h"
#include "report/ResultRows.h"
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"
#include "support/Workbook.h"
#include "text/CodePage.h"
#include "text/ShuttingDown.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <QToolTip>
#include <atomic>

namespace {

// The page names its own charset, because the body goes out as UTF-8 and the tests search it for
// Cyrillic words. The delay is in milliseconds.
ScriptedResponse page(const QString& body, int delayMs = 0) {
    ScriptedResponse response = ScriptedResponse::ok(
        ("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + body)
            .toUtf8());
    response.delayMs = delayMs;
    return response;
}

TEST_F(WindowTest, StartChecksBothListsFirst) {
    open();
    // Lists of blanks count as empty. In the second case both lists are empty and the message is
    // about the addresses, so that list is checked first.
    const struct {
        QString urls, keys, message;
    } cases[] = {
        {"  \t\n\n ", "ключ", "Внесите ссылки в список URL!"},
        {"", "", "Внесите ссылки в список URL!"},
        {"http://h.test", " \n\t", "Внесите ключевые слова в список!"},
    };
    for (const auto& c : cases) {
        form->UrlsMemo->setPlainText(c.urls);
        form->KeysMemo->setPlainText(c.keys);
        const int before = form->LogsMemo->lineCount();
        form->StartButton->click();
        // Each refused start adds one line and leaves no run behind.
        EXPECT_EQ(form->LogsMemo->lineCount(), before + 1);
        EXPECT_EQ(form->LogsMemo->lines().last(), c.message);
        EXPECT_FALSE(form->Scraper);
        EXPECT_TRUE(form->StartButton->isEnabled());
    }
}

TEST_F(WindowTest, PauseAndStopWithoutARunDoNothing) {
    open();
    // With no run to act on, the buttons must not even write to the log.
    const QStringList before = form->LogsMemo->lines();
    form->PauseButton->click();
    form->StopButton->click();
    EXPECT_EQ(form->LogsMemo->lines(), before);
}

TEST_F(WindowTest, FullRunThroughTheWindow) {
    LoopbackServer site([](const RecordedRequest& request) {
        if (request.target == "/")
            return page("alpha <a href=\"/next.html\">next</a>");
        return page("beta");
    });
    open();
    // The same site is given twice, once without a scheme and with a tab after it, and once in
    // full.
    const QString host = "127.0.0.1:" + QString::number(site.port());
    // Blank lines keep their places: the text makes four lines, with the last line break ending
    // the fourth and starting no fifth.
    form->UrlsMemo->setPlainText("\n" + host + "\t\nhttp://" + host + "\n\n");
    form->KeysMemo->setPlainText("Alpha\nbeta\n");
    // Two pages are just enough to follow the link, where beta stands.
    form->ScanPagesLimitEdit->setValue(2);
    form->StartButton->click();
    EXPECT_FALSE(form->StartButton->isEnabled());
    EXPECT_FALSE(form->ExcelButton->isEnabled());
    EXPECT_TRUE(form->Scraper);
    ASSERT_TRUE(waitForRunEnd());

    // The key typed as "Alpha" is reported in lower case. The blank first and last lines have
    // blank results, so the two boxes match line for line.
    EXPECT_EQ(form->ResultsMemo->lines(), (QStringList{"", "alpha,beta", "alpha,beta", ""}));
    EXPECT_EQ(form->Data_ICQ().count(), 4);
    EXPECT_TRUE(form->StartButton->isEnabled());
    EXPECT_TRUE(form->ExcelButton->isEnabled());
    EXPECT_EQ(form->focusWidget(), form->ResultsMemo);
    // Lengths are compared and not texts, because Qt gives the line breaks of a selection as
    // paragraph separators instead of "\n".
    EXPECT_EQ(form->ResultsMemo->textCursor().selectedText().size(),
              form->ResultsMemo->toPlainText().size());
    // The bar is back at its start after the run, with the tooltip counting all four lines as
    // still to do.
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_EQ(form->ProgressBar->toolTip(), "0 из 4, осталось 4");
    // Two pages were fetched once each, so the second spelling of the address was answered without
    // a new request.
    EXPECT_EQ(site.requests().size(), 2u);

    const QStringList log = withoutTimeStamps(form->LogsMemo->lines());
    EXPECT_EQ(log.first(), "Начинаем работу.");
    EXPECT_TRUE(log.contains("Сбор данных завершен"));
    EXPECT_EQ(log.last(), "Скопируйте результаты и вставьте в Excel из буфера, либо нажмите "
                          "кнопку <В Excel> для выгрузки в файл.");
    const QStringList files = QDir(folder.path()).entryList({"log-*.txt"});
    ASSERT_EQ(files.size(), 1);
    // The line that names the log file stands third from the end, two lines before the hint about
    // copying.
    EXPECT_EQ(log[log.size() - 3], "Работа завершена, лог записан в " + files[0]);
}

// «Где найдены ключи…» on a results line, from its context menu or Ctrl+Enter: a table of the key,
// the page and the words around, whose page opens in the browser.
TEST_F(WindowTest, WhereTheKeysOfALineWereFound) {
    LoopbackServer site([](const RecordedRequest& request) {
        if (request.target == "/")
            return page("<p>Салон: эпиляция воском</p> <a href=\"/next.html\">next</a>");
        return page("<p>Лечение акне и эпиляция воском</p>");
    });
    open();
    form->UrlsMemo->setPlainText("\n" + site.origin() + "/");
    form->KeysMemo->setPlainText("эпиляция воском\nлечение акне");
    form->ScanPagesLimitEdit->setValue(2);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(form->ResultsMemo->lines(), (QStringList{"", "эпиляция воском,лечение акне"}));

    // The context menu of the second line holds the action; taking it opens the table.
    QTimer::singleShot(0, [&] {
        // Queued before the menu is asked for, this runs while the menu is open, when it is the
        // active popup. Closing the menu at the end lets the code below go on.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->actions().contains(form->HitsAction));
        form->HitsAction->trigger();
        menu->close();
    });
    // Blocks are numbered from 0, so this is the second line. The rectangle is in the viewport's
    // coordinates, as the menu request expects.
    const QRect second = form->ResultsMemo->cursorRect(
        QTextCursor(form->ResultsMemo->document()->findBlockByNumber(1)));
    emit form->ResultsMemo->customContextMenuRequested(second.center());
    auto* dialog = form->findChild<HitsDialog*>();
    ASSERT_TRUE(dialog);
    QTableWidget* table = dialog->table;
    // The first key stands on both pages and the second on one, which makes three rows.
    ASSERT_EQ(table->rowCount(), 3);
    const auto row = [&](int r) {
        return QStringList{table->item(r, 0)->text(), table->item(r, 1)->text(),
                           table->item(r, 2)->text()};
    };
    // Rows follow the order of the pages visited. The found words stand between double brackets,
    // and the words around them come from the page's text, here with the text of the link.
    EXPECT_EQ(row(0), (QStringList{"эпиляция воском", site.origin() + "/",
                                   "Салон: [[эпиляция воском]] next"}));
    EXPECT_EQ(row(1), (QStringList{"эпиляция воском", site.origin() + "/next.html",
                                   "Лечение акне и [[эпиляция воском]]"}));
    EXPECT_EQ(row(2), (QStringList{"лечение акне", site.origin() + "/next.html",
                                   "[[Лечение акне]] и эпиляция воском"}));
    // A click on a page hands its address to the desktop.
    dialog->show();
    // The cell's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(1, 1)).center());
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(site.origin() + "/next.html")});
    // Sorting by key, copying the selection, Esc closing.
    table->sortByColumn(0, Qt::AscendingOrder);
    // "л" comes before "э", so the row that was last moves to the top.
    EXPECT_EQ(table->item(0, 0)->text(), "лечение акне");
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // Cells are separated by tabs and the row ends in a line break, the form that spreadsheets
    // paste as cells.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "лечение акне\t" + site.origin() +
                  "/next.html\t[[Лечение акне]] и эпиляция воском\n");
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());

    // Ctrl+Enter on the blank first line: it says that nothing was found there.
    form->ResultsMemo->setFocus();
    form->ResultsMemo->setTextCursor(
        QTextCursor(form->ResultsMemo->document()->findBlockByNumber(0)));
    QTest::keyClick(form->ResultsMemo, Qt::Key_Return, Qt::ControlModifier);
    const QList<HitsDialog*> dialogs = form->findChildren<HitsDialog*>();
    ASSERT_FALSE(dialogs.isEmpty());
    // The closed dialog may still be among the window's children, so the newest one is taken from
    // the end of the list.
    HitsDialog* blank = dialogs.last();
    EXPECT_EQ(blank->table->rowCount(), 0);
    EXPECT_FALSE(blank->findChildren<QLabel*>().isEmpty());
    // The sentence may be in any of the dialog's labels; which one is left open.
    bool saysNothing = false;
    for (const QLabel* label : blank->findChildren<QLabel*>())
        saysNothing = saysNothing || label->text() == "На этой строке ключи не найдены.";
    EXPECT_TRUE(saysNothing);
}

// After a run the whole results box is selected and the cursor stands on the empty line below the
// last result: the first Ctrl+Enter shows every line's hits, and with no selection the empty line
// stands for the last result's line. The key is bold in the dialog, which remembers its size.
TEST_F(WindowTest, HitsDialogAfterARunShowsTheSelectedLines) {
    LoopbackServer site([](const RecordedRequest& request) {
        if (request.target == "/a")
            return page("<p>alpha and beta</p>");
        return page("<p>only beta</p>");
    });
    open();
    // The blank middle line takes part in the selection, so the count of lines in the title can be
    // told from the count of lines with hits.
    form->UrlsMemo->setPlainText(site.origin() + "/a\n\n" + site.origin() + "/b");
    form->KeysMemo->setPlainText("alpha\nbeta");
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    // Children are listed in the order they were added, so the last one is the dialog opened most
    // recently.
    const auto lastDialog = [&] {
        const QList<HitsDialog*> dialogs = form->findChildren<HitsDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    };
    const auto column = [](const HitsDialog* dialog, int c) {
        QStringList cells;
        for (int r = 0; r < dialog->table->rowCount(); ++r)
            cells << dialog->table->item(r, c)->text();
        return cells;
    };

    QTest::keyClick(form->ResultsMemo, Qt::Key_Return, Qt::ControlModifier);
    HitsDialog* all = lastDialog();
    ASSERT_TRUE(all);
    // Three selected lines, the blank one included.
    EXPECT_EQ(all->windowTitle(), "Где найдены ключи — 3 строки");
    // For several lines the table gets a column in front with the address from the list, which
    // moves the key to column 1 and the context to column 3.
    ASSERT_EQ(all->table->columnCount(), 4);
    EXPECT_EQ(all->table->horizontalHeaderItem(0)->text(), "URL из списка");
    // The first address appears once for each of its two keys; the blank line adds no row.
    EXPECT_EQ(column(all, 0),
              (QStringList{site.origin() + "/a", site.origin() + "/a", site.origin() + "/b"}));
    EXPECT_EQ(column(all, 1), (QStringList{"alpha", "beta", "beta"}));
    EXPECT_EQ(column(all, 3),
              (QStringList{"[[alpha]] and beta", "alpha and [[beta]]", "only [[beta]]"}));
    EXPECT_EQ(form->ResultsMemo->lines(), (QStringList{"alpha,beta", "", "beta"}))
        << "the key opened the dialog and changed nothing in the box";
    all->resize(640, 320);
    QTest::keyClick(all, Qt::Key_Escape);

    // No selection, the cursor on the empty line below the last result: the last result's line.
    QTextCursor end = form->ResultsMemo->textCursor();
    end.clearSelection();
    end.movePosition(QTextCursor::End);
    form->ResultsMemo->setTextCursor(end);
    // The three results are blocks 0 to 2. Block 3 is the empty one after the final line break.
    ASSERT_EQ(end.blockNumber(), 3);
    QTest::keyClick(form->ResultsMemo, Qt::Key_Return, Qt::ControlModifier);
    HitsDialog* last = lastDialog();
    // It must be a new dialog, or the checks below would read the one already closed.
    ASSERT_TRUE(last && last != all);
    EXPECT_EQ(last->windowTitle(), "Где найдены ключи — " + site.origin() + "/b");
    // For one line the address is in the title, so the column for it is gone and the key is back
    // in column 0.
    EXPECT_EQ(last->table->columnCount(), 3);
    EXPECT_EQ(column(last, 0), QStringList{"beta"});
    EXPECT_EQ(last->size(), QSize(640, 320)) << "the size it was closed at";
    ASSERT_FALSE(savedHitsDialogSizes.isEmpty());
    // The size also reaches the fixture's record of saved sizes, apart from the new dialog taking
    // it over.
    EXPECT_EQ(savedHitsDialogSizes.last(), QSize(640, 320));
}

TEST(HitsDialog, TheKeyIsBoldAndEverythingElsePlainText) {
    // Text is escaped inside the marks as well as outside them, so "&" in a key becomes an entity
    // within the bold part. Several marked places each turn bold, and an opening mark without its
    // closing one stays plain text.
    const struct {
        QString context;
        QString html;
    } cases[] = {
        {"Салон [[эпиляция]] воском", "Салон <b>эпиляция</b> воском"},
        {"<a href=\"/[[spa]].html\">", "&lt;a href=&quot;/<b>spa</b>.html&quot;&gt;"},
        {"[[ключ]]", "<b>ключ</b>"},
        {"a [[b & c]] d [[e]]", "a <b>b &amp; c</b> d <b>e</b>"},
        {"без метки [[ только", "без метки [[ только"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitContextHtml(c.context), c.html) << c.context.toStdString();
}

// A site failure is one whatever its message: the window logs it at one site and at several at
// once, also when the server gave no reason phrase.
TEST_F(WindowTest, SiteFailureWithoutAReasonPhraseIsLogged) {
    LoopbackServer site([](const RecordedRequest& request) {
        // The answer is given as raw bytes to control the status line exactly: after the code
        // comes a space and then nothing. The stated lengths tell the client where each answer
        // ends.
        ScriptedResponse answer;
        answer.bytes = request.target == "/bare"
                           ? "HTTP/1.1 500 \r\nContent-Length: 0\r\n\r\n"
                           : "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nalpha";
        return answer;
    });
    open();
    // The same two addresses run first one at a time and then with room for eight, since the
    // failure must be logged in both cases.
    for (const int parallel : {1, 8}) {
        form->UrlsMemo->setPlainText(site.origin() + "/bare\n" + site.origin() + "/ok");
        form->KeysMemo->setPlainText("alpha");
        form->ParallelSitesEdit->setValue(parallel);
        form->StartButton->click();
        ASSERT_TRUE(waitForRunEnd());
        const QStringList log = withoutTimeStamps(form->LogsMemo->lines());
        const qsizetype visit = log.indexOf("Загружаем сайт: " + site.origin() + "/bare");
        ASSERT_GE(visit, 0) << parallel;
        // The failure has to be the very next line after the visit, and it ends with the code,
        // with nothing where the reason would stand.
        EXPECT_EQ(log.value(visit + 1), "Ошибка: HTTP 500") << parallel;
        EXPECT_EQ(form->ResultsMemo->lines(), (QStringList{"", "alpha"}));
    }
}

// «Только видимый текст» reaches the next run and the settings.
TEST_F(WindowTest, VisibleTextCheckReachesTheRunAndTheSettings) {
    LoopbackServer site([](const RecordedRequest&) {
        // Each key tests one case: the first stands only in an attribute, the second is split by a
        // tag, and the third is in a hidden block.
        return page("<p title=\"эпиляция\">Салон <b>кра</b>соты</p><div hidden>воск</div>");
    });
    open();
    EXPECT_FALSE(form->visibleTextCheck->isChecked());
    EXPECT_EQ(form->visibleTextCheck->text(), "Только видимый текст");
    form->UrlsMemo->setPlainText(site.origin() + "/");
    form->KeysMemo->setPlainText("эпиляция\nкрасоты\nвоск");
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    // Searching the source finds the attribute and the hidden text but misses the word cut by the
    // tag. Searching the visible text below gives just the opposite.
    EXPECT_EQ(form->ResultsMemo->lines().value(0), "эпиляция,воск");
    form->visibleTextCheck->setChecked(true);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(form->ResultsMemo->lines().value(0), "красоты");
    // The choices are saved once per start, in the order of the runs.
    ASSERT_EQ(savedChoices.size(), 2u);
    EXPECT_FALSE(savedChoices[0].visibleText);
    EXPECT_TRUE(savedChoices[1].visibleText);
}

// The results box stays beside the URL list line for line, whichever box is scrolled, with lines
// longer than the boxes; a failed line is marked with its message as the tooltip, its text the
// empty found list; the results cannot be typed over.
TEST_F(WindowTest, ResultsStayAlignedWithTheUrlsAndFailuresAreMarked) {
    LoopbackServer site([](const RecordedRequest& request) {
        if (request.target.startsWith("/bad"))
            return ScriptedResponse::status(404, "Not Found");
        return page("<p>alpha " + QString(300, u'x') + "</p>");
    });
    open();
    QStringList urls;
    for (int i = 0; i < 60; ++i)
        urls << site.origin() + (i == 45 ? "/bad" : "/") + "?" + QString(200, QChar(u'a' + i % 26));
    form->UrlsMemo->setPlainText(urls.join(u'\n'));
    form->KeysMemo->setPlainText("alpha\n" + QString(300, u'y'));
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(form->ResultsMemo->lineCount(), 60);
    EXPECT_EQ(form->ResultsMemo->line(45), "");
    EXPECT_TRUE(form->ResultsMemo->noteOfLine(45).startsWith("Ошибка: "));
    EXPECT_EQ(form->ResultsMemo->noteOfLine(44), "");
    const QTextBlock failed = form->ResultsMemo->document()->findBlockByNumber(45);
    // Only a difference from the neighbouring line is required, so the colour itself may change
    // without breaking the test.
    EXPECT_NE(
        failed.blockFormat().background().color(),
        form->ResultsMemo->document()->findBlockByNumber(44).blockFormat().background().color());

    // The block under a point just inside the top left corner is the first line shown.
    const auto firstShown = [](LinesEdit* box) {
        return box->cursorForPosition(QPoint(4, 4)).blockNumber();
    };
    form->UrlsMemo->verticalScrollBar()->setValue(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(firstShown(form->ResultsMemo), firstShown(form->UrlsMemo));
    EXPECT_EQ(firstShown(form->ResultsMemo), 30);
    // The results box is the taller: at its last line the URL list follows as far.
    form->ResultsMemo->verticalScrollBar()->setValue(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(firstShown(form->UrlsMemo), 20);
    // The cursor moved in one box brings its line into view in the other.
    QTextCursor cursor(form->UrlsMemo->document()->findBlockByNumber(2));
    form->UrlsMemo->setTextCursor(cursor);
    form->UrlsMemo->ensureCursorVisible();
    QCoreApplication::processEvents();
    EXPECT_EQ(firstShown(form->ResultsMemo), firstShown(form->UrlsMemo));
    EXPECT_LE(firstShown(form->ResultsMemo), 2);

    // The failed row's tooltip is its message.
    form->ResultsMemo->verticalScrollBar()->setValue(45);
    QCoreApplication::processEvents();
    const QRect row = form->ResultsMemo->cursorRect(
        QTextCursor(form->ResultsMemo->document()->findBlockByNumber(45)));
    // The tooltip request is sent by hand, which avoids waiting for the mouse to rest. It needs
    // the place both within the viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, row.center(),
                    form->ResultsMemo->viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(form->ResultsMemo->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), form->ResultsMemo->noteOfLine(45));

    EXPECT_EQ(form->UrlsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form->ResultsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    const QStringList before = form->ResultsMemo->lines();
    form->ResultsMemo->setFocus();
    // Both adding and deleting are tried, and the lines must stay as they were.
    QTest::keyClicks(form->ResultsMemo, "typed");
    QTest::keyClick(form->ResultsMemo, Qt::Key_Delete);
    EXPECT_EQ(form->ResultsMemo->lines(), before);
}

// The figures of a run under the log and in the title while it runs, how it ended after; F5
// starts a run and Esc stops it.
TEST_F(WindowTest, RunFiguresAndTheKeysThatStartAndStop) {
    // Declared before the server, whose handler refers to it, so that it outlives the handler. It
    // is atomic because the test changes it while the server is up.
    std::atomic<bool> slow{false};
    LoopbackServer site([&slow](const RecordedRequest& request) {
        if (request.target == "/bad")
            return ScriptedResponse::status(404, "Not Found");
        return page(request.target == "/none" ? "nothing" : "alpha", slow ? 400 : 0);
    });
    open();
    const QString o = site.origin();
    // Of the four lines two have the key, one fails and one has nothing, which gives the figures
    // expected at the end.
    form->UrlsMemo->setPlainText(o + "/a\n" + o + "/bad\n" + o + "/none\n" + o + "/b");
    form->KeysMemo->setPlainText("alpha");
    form->ScanPagesLimitEdit->setValue(1);
    QApplication::setActiveWindow(form.get());
    // Key shortcuts reach a window only while it is active, so F5 has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F5);
    ASSERT_TRUE(form->Scraper) << "F5 starts a run";
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(form->windowTitle(), ApplicationTitle.toString());
    // The seconds depend on the machine and are left open.
    EXPECT_TRUE(QRegularExpression("^Готово: 4 строк, с ключами 2, ошибок 1, \\d+ с$")
                    .match(form->statusLine->text())
                    .hasMatch())
        << form->statusLine->text().toStdString();

    // From here each good page takes 400 ms, long enough to read the figures between two lines.
    slow = true;
    QTest::keyClick(form.get(), Qt::Key_F5);
    ASSERT_TRUE(form->Scraper);
    // The loop waits for the first line to be counted. If the deadline passes, the check after it
    // fails and shows the text that was there.
    const QDeadlineTimer deadline(10000);
    while (!form->statusLine->text().startsWith("1 из 4 строк") && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The elapsed time is matched up to its tens of seconds, so anything below ten seconds passes.
    EXPECT_TRUE(
        form->statusLine->text().startsWith("1 из 4 строк · с ключами 1 · ошибок 0 · прошло 0:0"))
        << form->statusLine->text().toStdString();
    EXPECT_TRUE(form->statusLine->text().contains(" · осталось ~"));
    EXPECT_TRUE(form->statusLine->text().contains(" · сайт: " + o + "/"))
        << form->statusLine->text().toStdString();
    EXPECT_TRUE(form->windowTitle().startsWith("1/4 — "));
    // The stop is only a request: the run object is still there and marked at once, while its end
    // comes later.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->Scraper->Terminated()) << "Esc stops the run";
    ASSERT_TRUE(waitForRunEnd());
    // How many lines were done by then depends on timing, so the number is not checked.
    EXPECT_TRUE(form->statusLine->text().startsWith("Остановлено на строке "))
        << form->statusLine->text().toStdString();
}

// «Таблица…» shows the run's results as a table, filled while the run goes on; it sorts, filters,
// hands its rows to «Где найдены ключи…» and saves the run as a workbook.
TEST_F(WindowTest, TheResultsTableFollowsTheRunAndSavesAWorkbook) {
    LoopbackServer site([](const RecordedRequest& request) {
        if (request.target == "/bad")
            return ScriptedResponse::status(404, "Not Found");
        if (request.target == "/two")
            return page("alpha beta", 200);
        if (request.target == "/none")
            return page("nothing", 200);
        return page("alpha", 200);
    });
    open();
    const QString o = site.origin();
    form->UrlsMemo->setPlainText(o + "/one\n" + o + "/bad\n" + o + "/two\n" + o + "/none\n" + o +
                                 "/three");
    form->KeysMemo->setPlainText("alpha\nbeta");
    form->ScanPagesLimitEdit->setValue(1);
    // The table is opened before the run starts, so its rows have to arrive through updates.
    form->tableButton->click();
    auto* dialog =
        dynamic_cast<ResultsTableDialog*>(form->findChild<QDialog*>("ResultsTableDialog"));
    ASSERT_TRUE(dialog);
    ResultsTable* table = dialog->table;
    form->StartButton->click();
    const QDeadlineTimer deadline(20000);
    // Two rows are there once the first slow page and the failed one are done. Three slow pages
    // remain, which keeps the run going for the check that follows.
    while (table->view->model()->rowCount() < 2 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(form->Scraper) << "rows came in while the run went on";
    ASSERT_TRUE(waitForRunEnd());
    QAbstractItemModel* shown = table->view->model();
    ASSERT_EQ(shown->rowCount(), 5);
    // Before any sorting the rows are in the order of the list, so the failed address is at index
    // 1.
    EXPECT_EQ(shown->index(1, OutcomeColumn).data().toString(), "ошибка");
    EXPECT_EQ(shown->index(1, FailureColumn).data().toString(), "HTTP 404 Not Found");

    table->view->sortByColumn(KeyCountColumn, Qt::DescendingOrder);
    // This address has two keys and the others one or none, so it comes first.
    EXPECT_EQ(shown->index(0, UrlColumn).data().toString(), o + "/two");
    table->outcome->setCurrentIndex(3); // «ошибка»
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->index(0, UrlColumn).data().toString(), o + "/bad");
    // The outcome filter is taken back before the text filter is tried, so that each is checked
    // alone.
    table->outcome->setCurrentIndex(0);
    // Capitals on purpose: the filter must match the lower case address.
    table->filter->setText("THREE");
    ASSERT_EQ(shown->rowCount(), 1);
    table->view->selectRow(0);
    dialog->hitsButton->click();
    auto* hits = dynamic_cast<HitsDialog*>(form->findChild<QDialog*>("HitsDialog"));
    ASSERT_TRUE(hits);
    // One row was selected and its page has one of the two keys, so there is one hit.
    ASSERT_EQ(hits->table->rowCount(), 1);
    EXPECT_EQ(hits->table->item(0, 0)->text(), "alpha");
    // The copied text starts with a row of column headings.
    EXPECT_TRUE(table->chosenText().startsWith("№\tURL из списка\t"));

    // The path is set before the click, because the save button must write there; the same file is
    // then read back.
    fileToPick = folder.filePath("results.xlsx");
    table->filter->clear();
    dialog->saveButton->click();
    const QJsonObject workbook = readWorkbook(fileToPick);
    EXPECT_EQ(workbook["sheets"].toArray(), (QJsonArray{"Результаты", "Где найдены", "Запуск"}));
    // One heading row and the five lines of the run.
    EXPECT_EQ(workbook["cells"]["Результаты"].toArray().size(), 6);
    // One heading row and four hits: one on the first page, two on the second good page and one on
    // the last.
    EXPECT_EQ(workbook["cells"]["Где найдены"].toArray().size(), 1 + 4);
}

// «Операторы в ключах» names the first keyword line it cannot read under the keyword box as the
// user types, and reaches the run and the settings.
TEST_F(WindowTest, KeyOperatorsCheckNamesUnreadableLinesAndReachesTheRun) {
    LoopbackServer site([](const RecordedRequest&) {
        // The page has "ОС" as a word of its own, but "платформенный" only as the end of a longer
        // word.
        return page("<p>Поддерживаемые ОС: Linux, кроссплатформенный код</p>");
    });
    open();
    EXPECT_EQ(form->keyOperatorsCheck->text(), "Операторы в ключах");
    EXPECT_FALSE(form->keyOperatorsCheck->isChecked());
    // The second line opens a quotation and does not close it. That is no problem while quotes are
    // ordinary characters.
    form->KeysMemo->setPlainText("ос\n\"исходный код");
    EXPECT_FALSE(form->keysProblemLabel->isVisibleTo(form.get())) << "told with the option off";
    form->keyOperatorsCheck->setChecked(true);
    EXPECT_TRUE(form->keysProblemLabel->isVisibleTo(form.get()));
    // The label repeats the whole line and then gives the reason.
    EXPECT_EQ(form->keysProblemLabel->text(),
              "Ключ не разобран: \"исходный код — нет закрывающей кавычки");
    // The closing quote makes the line readable, and the label must go without another click.
    form->KeysMemo->setPlainText("ос\nплатформенный\n\"исходный код\"");
    EXPECT_FALSE(form->keysProblemLabel->isVisibleTo(form.get()));

    form->UrlsMemo->setPlainText(site.origin() + "/");
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    // With operators on, a key has to be a whole word, so the second key is not found.
    EXPECT_EQ(form->ResultsMemo->lines().value(0), "ос");
    form->keyOperatorsCheck->setChecked(false);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    // With operators off a key may lie inside a word, so the second key is found too.
    EXPECT_EQ(form->ResultsMemo->lines().value(0), "ос,платформенный");
    ASSERT_EQ(savedChoices.size(), 2u);
    EXPECT_TRUE(savedChoices[0].keyOperators);
    EXPECT_FALSE(savedChoices[1].keyOperators);
}

// Processes of a browser this test program started: their profile lies in its temporary folder.
int ownBrowserProcesses() {
    // This is the start of the option that names the profile folder. It is turned into local bytes
    // because the command lines are compared as raw bytes.
    const QByteArray profile =
        ("--user-data-dir=" + QDir::tempPath() + "/" + QCoreApplication::applicationName() + "-")
            .toLocal8Bit();
    int count = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        // Directories that belong to no process, or to one that has just ended, have no file to
        // open here and are passed over.
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(profile))
            ++count;
    }
    return count;
}

// «JavaScript:» reaches the run and the settings; «СТОП» while a page renders ends the run and
// its browser.
TEST_F(WindowTest, JavaScriptChoiceReachesTheRunAndStopEndsTheBrowser) {
    // The script joins the key from two parts, so the key is not in the page's source, and then
    // loops forever, so the rendering cannot finish by itself.
    LoopbackServer site([](const RecordedRequest&) {
        return page("<p>кол</p><script>document.body.append(['вос', 'к'].join(''));"
                    "while (true) {}</script>");
    });
    open();
    ASSERT_EQ(form->javaScriptCombo->count(), 3);
    EXPECT_EQ(form->javaScriptCombo->currentText(), "не выполнять");
    EXPECT_EQ(form->javaScriptCombo->itemText(1), "при необходимости");
    EXPECT_EQ(form->javaScriptCombo->itemText(2), "всегда");
    form->javaScriptCombo->setCurrentIndex(2);
    form->UrlsMemo->setPlainText(site.origin() + "/");
    form->KeysMemo->setPlainText("воск");
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    const QDeadlineTimer deadline(30000);
    // The browser process shows that the run has got as far as rendering; stopping earlier would
    // not test the end of the browser.
    while (ownBrowserProcesses() == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GT(ownBrowserProcesses(), 0); // the page fetched, its rendering under way
    QElapsedTimer clock;
    clock.start();
    form->StopButton->click();
    ASSERT_TRUE(waitForRunEnd());
    // The time is measured from the click, and an endless script must not hold the run up.
    EXPECT_LT(clock.elapsed(), 5000); // not the render's budget
    // The browser must be gone by the time the run reports its end, and not some time after.
    EXPECT_EQ(ownBrowserProcesses(), 0);
    const QStringList log = withoutTimeStamps(form->LogsMemo->lines());
    EXPECT_TRUE(log.contains("Останавливаем работу"));
    EXPECT_FALSE(log.contains("Сбор данных завершен"));
    ASSERT_EQ(savedChoices.size(), 1u);
    EXPECT_EQ(savedChoices[0].javaScript, JavaScript::Always);
}

// The word forms check box and the sites-at-once spin box reach the next run and the settings.
TEST_F(WindowTest, ScanChoicesReachTheRunAndTheSettings) {
    LoopbackServer site([](const RecordedRequest&) {
        // The first key stands here in another case form, while the second stands exactly as
        // written.
        return page("<p>Лазерной эпиляции нет, есть эпиляция воском</p>");
    });
    open();
    EXPECT_FALSE(form->WordFormsCheck->isChecked());
    EXPECT_EQ(form->ParallelSitesEdit->value(), 1);
    form->UrlsMemo->setPlainText(site.origin() + "/\n" + site.origin() + "/second");
    form->KeysMemo->setPlainText("лазерная эпиляция\nэпиляция воском");
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    // Without word forms the inflected phrase does not count.
    EXPECT_EQ(form->ResultsMemo->lines().value(0), "эпиляция воском");
    ASSERT_EQ(savedChoices.size(), 1u);
    EXPECT_FALSE(savedChoices[0].wordForms);
    EXPECT_EQ(savedChoices[0].parallelSites, 1);

    form->WordFormsCheck->setChecked(true);
    // Three sites at once for two lines: both may be under way together, and the results must
    // still stand on their own lines.
    form->ParallelSitesEdit->setValue(3);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(form->ResultsMemo->lines().value(0), "лазерная эпиляция,эпиляция воском");
    EXPECT_EQ(form->ResultsMemo->lines().value(1), "лазерная эпиляция,эпиляция воском");
    ASSERT_EQ(savedChoices.size(), 2u);
    EXPECT_TRUE(savedChoices[1].wordForms);
    EXPECT_EQ(savedChoices[1].parallelSites, 3);
    // The form found is what the words around show.
    form->showHits({0});
    const QList<HitsDialog*> dialogs = form->findChildren<HitsDialog*>();
    ASSERT_FALSE(dialogs.isEmpty());
    EXPECT_EQ(dialogs.last()->table->item(0, 2)->text(),
              "[[Лазерной эпиляции]] нет, есть эпиляция воском");
}

TEST_F(WindowTest, PauseResumeAndStopDuringARun) {
    // The delay leaves the first request open while the buttons are pressed.
    LoopbackServer site([](const RecordedRequest&) { return page("slow", 300); });
    open();
    form->UrlsMemo->setPlainText(site.origin() + "/a\n" + site.origin() + "/b\n" + site.origin() +
                                 "/c");
    form->KeysMemo->setPlainText("slow");
    form->ScanPagesLimitEdit->setValue(1);
    form->StartButton->click();
    form->StartButton->click(); // disabled: still one run
    const QDeadlineTimer deadline(10000);
    // The first request has reached the site: the user pauses while it is in flight.
    while (site.requests().empty() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The button is a switch: the first click pauses, the second resumes and the third pauses
    // again, so that the stop below meets a paused run.
    form->PauseButton->click();
    EXPECT_TRUE(form->Scraper->pauseRequested());
    EXPECT_TRUE(form->PauseButton->isChecked()) << "«пауза» looks pressed while paused";
    form->PauseButton->click();
    EXPECT_FALSE(form->Scraper->pauseRequested());
    EXPECT_FALSE(form->PauseButton->isChecked());
    form->PauseButton->click();
    form->StopButton->click();
    // Stopping also lifts the pause, both on the button and in the run itself, so the run can go
    // on to its end.
    EXPECT_FALSE(form->PauseButton->isChecked());
    EXPECT_EQ(form->ProgressBar->value(), 0); // at once, before the run has ended
    EXPECT_TRUE(form->Scraper->Terminated());
    EXPECT_FALSE(form->Scraper->pauseRequested());
    ASSERT_TRUE(waitForRunEnd());

    const QStringList log = withoutTimeStamps(form->LogsMemo->lines());
    const qsizetype pause = log.indexOf("Включаем паузу");
    const qsizetype resume = log.indexOf("Отключаем паузу, продолжаем работу");
    const qsizetype stop = log.indexOf("Останавливаем работу");
    EXPECT_GE(pause, 0);
    EXPECT_GT(resume, pause);
    EXPECT_GT(stop, resume);
    // The searches above find the first pause; the count proves that the second one was logged
    // too.
    EXPECT_EQ(log.count("Включаем паузу"), 2);
    EXPECT_FALSE(log.contains("Сбор данных завершен"));
    EXPECT_EQ(form->ResultsMemo->lineCount(), 0); // the stop came before the first line ended
    EXPECT_TRUE(form->StartButton->isEnabled());
    EXPECT_EQ(site.requests().size(), 1u); // the request in flight completed, no other began

    const QStringList files = QDir(folder.path()).entryList({"log-*.txt"});
    ASSERT_EQ(files.size(), 1);
    QFile logFile(folder.filePath(files[0]));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // The saved log is in code page 1251 with CR LF line ends, unlike the texts in the box.
    const QString saved = windows1251().decode(logFile.readAll());
    EXPECT_TRUE(saved.contains(": Останавливаем работу\r\n"));
    EXPECT_FALSE(saved.contains("Сбор данных завершен"));
}

TEST_F(WindowTest, ClosingDuringARunEndsTheProcessAtOnce) {
    // The delay makes sure that the run is still going when the window is closed.
    LoopbackServer site([](const RecordedRequest&) { return page("x", 500); });
    open();
    form->UrlsMemo->setPlainText(site.origin() + "/");
    form->StartButton->click();
    form->close();
    // Closing must ask for the end of the process exactly once. The fixture counts these requests,
    // which lets the test go on.
    EXPECT_EQ(processEnds, 1);
    EXPECT_TRUE(applicationShuttingDown());

    form->Scraper->requestStop(); // the process would be gone; here the run is ended by hand
    ASSERT_TRUE(waitForRunEnd());
}

TEST_F(WindowTest, ClosingWithoutARunJustCloses) {
    open();
    form->close();
    // With no run under way there is nothing to cut short, so an ordinary close is enough.
    EXPECT_EQ(processEnds, 0);
}

} // namespace

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget paints as usual and the counting
        // changes nothing.
        return false;
    }
};

TEST_F(WindowTest, BoxesHoldEveryLineInOrderWhilePaintingIsThrottled) {
    LoopbackServer site([](const RecordedRequest&) { return page("alpha"); });
    open();
    QStringList urls;
    QStringList expectedResults;
    for (int i = 0; i < 600; ++i) {
        // Every third line is blank. The other 400 share seven addresses, because the number after
        // the question mark runs from 0 to 6.
        urls << (i % 3 == 0 ? QString() : site.origin() + "/?" + QString::number(i % 7));
        expectedResults << (urls.last().isEmpty() ? QString() : QStringLiteral("alpha"));
    }
    form->UrlsMemo->setPlainText(urls.join('\n'));
    form->KeysMemo->setPlainText("alpha");
    PaintCounter logPaints;
    PaintCounter resultPaints;
    // The text is painted on the viewport, so the filter has to sit there and not on the box.
    form->LogsMemo->viewport()->installEventFilter(&logPaints);
    form->ResultsMemo->viewport()->installEventFilter(&resultPaints);
    form->StartButton->click();
    ASSERT_TRUE(waitForRunEnd());

    EXPECT_EQ(form->ResultsMemo->lines(), expectedResults);
    const QStringList log = withoutTimeStamps(form->LogsMemo->lines());
    EXPECT_EQ(log.mid(0, 2),
              (QStringList{"Начинаем работу.", "Запускаем поиск ключевых слов по списку ссылок"}));
    // Seven distinct addresses; every other line is answered from the cache.
    EXPECT_EQ(log.filter("Загружаем сайт").size(), 7);
    EXPECT_EQ(log.filter("Найден ключ: alpha").size(), 7);
    // Three closing lines follow the one that says the run is complete.
    EXPECT_EQ(log[log.size() - 4], "Сбор данных завершен");
    // 600 results and about 20 log lines were handed over; the boxes painted on their schedule.
    EXPECT_LT(resultPaints.paints, 150);
    EXPECT_LT(logPaints.paints, 150);
}

TEST(LinesEdit, DeferredLinesAreReadAtOnceAndShownBeforeTheUserActs) {
    LinesEdit box(nullptr);
    box.appendLine("first");
    // The first line was added before this, so it is already in the text, while the later ones
    // wait.
    box.setViewDeferred(true);
    box.appendLine("second");
    box.appendLine("");
    EXPECT_EQ(box.lines(), (QStringList{"first", "second", ""}));
    EXPECT_EQ(box.lineCount(), 3);
    EXPECT_EQ(box.line(1), "second");
    EXPECT_EQ(box.toPlainText(), "first\n"); // the text itself catches up on the paint schedule
    // The event is delivered directly, with no turn of the event loop between. The waiting lines
    // must be put in before the key acts, or selecting everything would miss them.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&box, &ctrlA);
    // Each line ends in a line break, so the blank third line shows as one more break.
    EXPECT_EQ(box.toPlainText(), "first\nsecond\n\n");
    box.appendLine("third");
    // Ending the deferral puts the waiting line into the text at once.
    box.setViewDeferred(false);
    EXPECT_EQ(box.toPlainText(), "first\nsecond\n\nthird\n");
    EXPECT_EQ(box.lines(), (QStringList{"first", "second", "", "third"}));
}

TEST(LinesEdit, LinesReadAgainFollowEveryEdit) {
    LinesEdit box(nullptr);
    box.setPlainText("alpha\nbeta");
    EXPECT_EQ(box.lines(), (QStringList{"alpha", "beta"}));
    // This edit goes through the document and past the box's own methods, so lines remembered from
    // the last reading must be dropped here as well.
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("\ngamma");
    EXPECT_EQ(box.lines(), (QStringList{"alpha", "beta", "gamma"}));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    QApplication::sendEvent(&box, &backspace);
    EXPECT_EQ(box.lines(), (QStringList{"alpha", "beta", "gamm"}));
    box.setPlainText("delta");
    EXPECT_EQ(box.lines(), QStringList{"delta"});
    // The text does not end in a line break here, yet the added line must become a line of its own
    // and not continue "delta".
    box.appendLine("epsilon");
    EXPECT_EQ(box.lines(), (QStringList{"delta", "epsilon"}));
}

} // namespace
