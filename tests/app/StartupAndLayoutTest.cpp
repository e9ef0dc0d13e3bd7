/*
 * Checks how the main window starts, looks and reacts to input, by building it through the
 * WindowTest fixture and then reading its widgets. The fixture stands between test and window:
 * warnings, programEnds, savedLists and savedChoices collect what the window reports, while
 * keptLists and fileToPick supply what it will ask for and so must be set beforehand. Clicks,
 * keys, drops and drags are sent straight to the widgets, and geometry is compared in exact
 * pixels. The table of start-up messages calls startupCheckMessage directly, without a window.
 */
#include "WindowFixture.h"
#include "app/AnchoredGeometry.h"
#include "app/HitsDialog.h"
#include "app/ListsBorder.h"
#include "app/StartupChecks.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Has to stay above M1, M2 and M3: objects at namespace scope in one source file are initialised
// from top to bottom, and those three append this text while they are being built.
const QString Advice = "Для корректной работы программы извлеките файлы программы из архива в "
                       "отдельную папку. Это можно сделать, кликнув правой кнопкой мыши на "
                       "архиве и выбрав пункт меню \"Извлечь все\"";
const QString M1 = "Вы запустили программу изнутри архива!\r\n" + Advice;
const QString M2 = "Программа запущена из временной папки!\r\nСкорее всего, Вы запустили "
                   "программу изнутри архива.\r\n" +
                   Advice;
const QString M3 = "Программа не обнаружила необходимые для работы файлы!\r\nВероятно, Вы "
                   "запустили программу изнутри архива!\r\n" +
                   Advice;

// The rows fix the order of the checks as well as their results. "/tmp/Rar$EXa0.123/Temp/" without
// TLS fails on all three counts yet must give M1, and "/home/user/temp/x/" without TLS gives M2,
// so M3 is left for a folder that passes. Temp counts in any of the three spellings used here and
// at any depth, but only as a whole folder name: "Temporary" passes.
TEST(StartupChecks, FirstFailingCheckDecides) {
    const struct {
        QString folder;
        bool tls;
        QString message;
    } cases[] = {
        {"/home/user/sitekeys/", true, ""},      {"/tmp/Rar$EXa0.123/sitekeys/", true, M1},
        {"/tmp/Rar$EXa0.123/Temp/", false, M1},  {"/home/user/Temp/", true, M2},
        {"/home/user/TEMP/sitekeys/", true, M2}, {"/home/user/temp/x/", false, M2},
        {"/home/user/Temporary/", true, ""},     {"/tmp/rar$x/", true, ""},
        {"/home/user/sitekeys/", false, M3},
    };
    // No message becomes an empty string, which lets a passing row be written as "".
    for (const auto& c : cases)
        EXPECT_EQ(startupCheckMessage(c.folder, c.tls).value_or(""), c.message)
            << c.folder.toStdString();
}

TEST_F(WindowTest, FailedCheckShowsItsWarningAndEndsBeforeTheGreeting) {
    open("/home/user/Temp/sitekeys/");
    // The fixture records a warning as title and text joined by a bar. Comparing the whole list
    // also proves that no second warning followed the first.
    EXPECT_EQ(warnings, QStringList{"Внимание!|" + M2});
    EXPECT_EQ(programEnds, 1);
    // An unused box counts zero lines here, although a QPlainTextEdit document holds one empty
    // block even without text.
    EXPECT_EQ(form->LogsMemo->lineCount(), 0);

    form.reset();
    // The warnings are cleared between the two runs but programEnds is not, which is why it is
    // expected to reach 2 below.
    warnings.clear();
    // This folder passes both folder checks, so the false argument alone leads to M3.
    open(folder.path() + "/", false);
    EXPECT_EQ(warnings, QStringList{"Внимание!|" + M3});
    EXPECT_EQ(programEnds, 2);
}

TEST_F(WindowTest, InstalledCopyKeepingItsFilesElsewhereSkipsTheFolderChecks) {
    // Started from here with no other setting, the program would stop with M2, because the path
    // has a folder named Temp. Setting filesFolder is what lifts the folder checks.
    MainFormEnvironment installed = environment("/opt/Temp/bin/");
    installed.settings.filesFolder = folder.path() + "/";
    // Built by hand instead of through open(), since the changed settings must be in place before
    // the constructor runs its checks.
    form = std::make_unique<TMainForm>(installed);
    form->show();
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(form->LogsMemo->lineCount(), 2); // the greeting

    // Without this reset the second window would be constructed while the first still existed, as
    // the assignment destroys the old one only after the new one is ready.
    form.reset();
    installed.tlsAvailable = false; // the TLS check still applies
    form = std::make_unique<TMainForm>(installed);
    form->show();
    EXPECT_EQ(warnings, QStringList{"Внимание!|" + M3});
}

TEST_F(WindowTest, DefaultsAfterStartUp) {
    open();
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(form->windowTitle(), "Поисковик ключевых слов по списку сайтов");
    EXPECT_EQ(form->size(), QSize(984, 662));
    EXPECT_EQ(form->LogsMemo->lines(),
              (QStringList{"Спасибо, что пользуетесь парсером от сервиса SiteKeys!",
                           "Задайте список URL и нажмите кнопку <СТАРТ>. Парсер обойдёт страницы "
                           "и соберет ключевые слова"}));
    EXPECT_EQ(form->ResultsMemo->lineCount(), 0);
    EXPECT_EQ(form->KeysMemo->lines(),
              (QStringList{"эпиляция воском", "эпиляция шоколадом", "лазерная эпиляция",
                           "лечение акне", "мезотерапия", "контурная пластика"}));

    // The sample addresses are counted by form rather than listed. The lines come back untrimmed,
    // so a trailing tab is still there to be counted.
    const QStringList urls = form->UrlsMemo->lines();
    // The list size is pinned first, so the counts below are known to be out of 12.
    ASSERT_EQ(urls.size(), 12);
    int withTab = 0, bareHttp = 0, www = 0;
    for (const QString& url : urls) {
        withTab += url.endsWith('\t');
        const QString trimmed = url.trimmed();
        if (trimmed.startsWith("http://") && !trimmed.mid(7).contains('/')) {
            ++bareHttp;
            www += trimmed.startsWith("http://www.");
        }
    }
    EXPECT_EQ(withTab, 10);
    EXPECT_EQ(bareHttp, 10);
    EXPECT_EQ(www, 2);
    // The international host name stays in its encoded xn-- form in the box.
    EXPECT_TRUE(urls.contains("https://xn--e1afmkfd.xn--80akhbyknj4f/"));

    EXPECT_EQ(form->ScanPagesLimitEdit->value(), 5);
    // The lower limits of 1 here and for ParallelSitesEdit keep zero from being entered, since a
    // spin box clamps its value to its range.
    EXPECT_EQ(form->ScanPagesLimitEdit->minimum(), 1);
    EXPECT_EQ(form->ScanPagesLimitEdit->maximum(), 9999);
    EXPECT_EQ(form->WordFormsCheck->text(), "Учитывать словоформы");
    EXPECT_FALSE(form->WordFormsCheck->isChecked());
    EXPECT_EQ(form->ParallelSitesEdit->value(), 1);
    EXPECT_EQ(form->ParallelSitesEdit->minimum(), 1);
    EXPECT_EQ(form->ParallelSitesEdit->maximum(), 128);
    EXPECT_EQ(form->StartButton->text(), "СТАРТ");
    EXPECT_EQ(form->PauseButton->text(), "пауза");
    EXPECT_EQ(form->StopButton->text(), "стоп");
    EXPECT_EQ(form->ExcelButton->text(), "В Excel");
    EXPECT_EQ(form->StartButton->font().pointSize(), 14);
    EXPECT_EQ(form->ExcelButton->font().pointSize(), 14);
    EXPECT_TRUE(form->StartButton->isEnabled());
    EXPECT_TRUE(form->ExcelButton->isEnabled());
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_FALSE(form->Scraper);
    EXPECT_EQ(form->LogsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form->ResultsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(WindowTest, TabOrderFollowsTheForm) {
    open();
    // Qt has a focus widget only while one of the program's windows is active. Without this and
    // the wait below, focusWidget() could be null and the key presses would have no target.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->UrlsMemo->setFocus();
    // The order forms a ring: the focus starts in UrlsMemo, which is also the last entry. The list
    // also requires that the text boxes let Tab move on instead of inserting a tab, and that
    // PauseButton and StopButton are enabled before a scan, because Tab skips disabled widgets.
    const std::vector<QWidget*> expected = {form->ScanPagesLimitEdit, form->WordFormsCheck,
                                            form->ParallelSitesEdit,  form->StartButton,
                                            form->tableButton,        form->ResultsMemo,
                                            form->ExcelButton,        form->historyButton,
                                            form->PauseButton,        form->StopButton,
                                            form->visibleTextCheck,   form->javaScriptCombo,
                                            form->LogsMemo,           form->KeysMemo,
                                            form->keyOperatorsCheck,  form->UrlsMemo};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // The focus may land on an inner editor of a compound control, so the parent is accepted
        // too.
        EXPECT_TRUE(focused == next || focused->parentWidget() == next)
            << "expected " << next->objectName().toStdString() << ", got "
            << focused->objectName().toStdString();
    }
}

TEST_F(WindowTest, ControlsKeepTheirAnchoredEdgesWhenResized) {
    open();
    // Grows the window from 984 by 662 by 200 pixels across and 100 down. UrlsMemo takes the
    // height only (198 to 298), ResultsMemo takes both (752 by 407 to 952 by 507), and ExcelButton
    // keeps its size and moves. The right edges stay in line: 225 + 952, 1068 + 109 and 8 + 1169
    // all give 1177.
    form->resize(1184, 762);
    EXPECT_EQ(form->UrlsMemo->geometry(), QRect(8, 27, 211, 298));
    EXPECT_EQ(form->KeysMemo->geometry(), QRect(8, 360, 211, 134));
    EXPECT_EQ(form->keyOperatorsCheck->geometry(), QRect(8, 497, 211, 19));
    EXPECT_EQ(form->ResultsMemo->geometry(), QRect(225, 27, 952, 507));
    EXPECT_EQ(form->ScanPagesLimitEdit->geometry(), QRect(435, 540, 50, 21));
    EXPECT_EQ(form->WordFormsCheck->geometry(), QRect(497, 541, 164, 19));
    EXPECT_EQ(form->ParallelSitesEdit->geometry(), QRect(795, 540, 50, 21));
    EXPECT_EQ(form->StartButton->geometry(), QRect(8, 548, 193, 37));
    EXPECT_EQ(form->ExcelButton->geometry(), QRect(1068, 548, 109, 37));
    EXPECT_EQ(form->historyButton->geometry(), QRect(957, 565, 105, 20));
    EXPECT_EQ(form->LogsMemo->geometry(), QRect(8, 610, 1169, 118));
    EXPECT_EQ(form->statusLine->geometry(), QRect(8, 729, 1169, 15));
    EXPECT_EQ(form->ProgressBar->geometry(), QRect(0, 745, 1184, 17));
    // With no anchors set, the rectangle stays as it was although the two sizes differ.
    EXPECT_EQ(anchoredGeometry({8, 8, 10, 10}, {}, {100, 100}, {50, 50}), QRect(8, 8, 10, 10));
}

TEST_F(WindowTest, ClickAndCtrlASelectAll) {
    open();
    // Compares lengths, not texts: selectedText() separates lines with U+2029 where toPlainText()
    // has a newline, so the strings differ even when everything is selected. An empty box is
    // refused because 0 equals 0 would pass without any selection.
    const auto selectsAll = [](LinesEdit* memo) {
        return memo->textCursor().selectedText().size() == memo->toPlainText().size() &&
               !memo->toPlainText().isEmpty();
    };
    for (LinesEdit* memo : {form->UrlsMemo, form->KeysMemo}) {
        // Mouse events of a scroll area arrive at its viewport, so a click sent to the box itself
        // would not do.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_TRUE(selectsAll(memo)) << memo->objectName().toStdString();
    }
    // The results are empty after start-up, and selectsAll() is false for an empty box.
    form->ResultsMemo->appendLine("result");
    QTest::mouseClick(form->ResultsMemo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(selectsAll(form->ResultsMemo));

    QTest::mouseClick(form->LogsMemo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(selectsAll(form->LogsMemo)); // a click in the log places the caret
    QTest::keyClick(form->LogsMemo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(selectsAll(form->LogsMemo));

    // The click above left this box fully selected. Moving the caret drops that selection, so the
    // shortcut has to make it anew.
    form->KeysMemo->moveCursor(QTextCursor::Start);
    QTest::keyClick(form->KeysMemo, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(selectsAll(form->KeysMemo));
}

// Qt's own texts speak Russian like the rest of the window: the text boxes' context menu, the
// buttons of a message box.
TEST_F(WindowTest, QtsOwnTextsAreRussian) {
    open();
    QStringList items;
    // Queued before the signal is sent, because the menu holds up the emit below in its own event
    // loop. The callback runs inside that loop, reads the entries and closes the menu, which lets
    // the emit return with items filled.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Mnemonic marks and the shortcut after the tab are cut off, so "&Копировать\tCtrl+C" is
        // compared as "Копировать".
        for (const QAction* action : menu->actions())
            items << action->text().remove(u'&').section(u'\t', 0, 0);
        menu->close();
    });
    emit form->ResultsMemo->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(items.contains("Копировать")) << items.join('|').toStdString();
    // Either spelling is accepted, with ё or with е, as the wording comes from the translation in
    // use.
    EXPECT_TRUE(items.contains("Выделить всё") || items.contains("Выделить все"))
        << items.join('|').toStdString();
    EXPECT_TRUE(items.contains("Где найдены ключи…")) << items.join('|').toStdString();
    // The box is never shown; its standard buttons get their texts when it is constructed.
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), "Отмена");
}

// Every control of the window and of the hits dialog has a name a screen reader can say: its
// label's text without the colon, or its own text.
TEST_F(WindowTest, EveryControlHasANameAScreenReaderCanSay) {
    open();
    // Missing interfaces yield a readable placeholder, so the comparison with the table fails with
    // a message instead of following a null pointer.
    const auto nameOf = [](QObject* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString("(no interface)");
    };
    const struct {
        QWidget* control;
        QString name;
    } controls[] = {
        {form->UrlsMemo, "Список URL"},
        {form->KeysMemo, "Список ключевых слов"},
        {form->ResultsMemo, "Результаты сканирования"},
        {form->ScanPagesLimitEdit, "Сканировать страниц на каждом сайте"},
        {form->WordFormsCheck, "Учитывать словоформы"},
        {form->ParallelSitesEdit, "Сайтов одновременно"},
        {form->StartButton, "СТАРТ"},
        {form->PauseButton, "пауза"},
        {form->StopButton, "стоп"},
        {form->ExcelButton, "В Excel"},
        {form->LogsMemo, "Логи"},
        {form->ProgressBar, "Ход сканирования"},
        {form->visibleTextCheck, "Только видимый текст"},
        {form->keyOperatorsCheck, "Операторы в ключах"},
        {form->javaScriptCombo, "JavaScript"},
    };
    for (const auto& c : controls)
        EXPECT_EQ(nameOf(c.control), c.name) << c.control->objectName().toStdString();
    // No control is left out, also none added later.
    const auto checkAll = [&](QWidget* top) {
        // Searches all levels below top, so controls nested in other widgets are covered as well.
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            // Whatever can take the focus counts as a control. A progress bar takes none but still
            // has something to say, so it is added by type.
            const bool control = widget->focusPolicy() != Qt::NoFocus ||
                                 qobject_cast<QProgressBar*>(widget) != nullptr;
            // A spin box's editor and a scroll area's viewport are read as part of their owner.
            if (control && widget->isVisibleTo(top) &&
                qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) == nullptr &&
                qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) == nullptr) {
                EXPECT_FALSE(nameOf(widget).isEmpty()) << widget->metaObject()->className() << " "
                                                       << widget->objectName().toStdString();
            }
        }
    };
    // The window is swept before the dialog is opened, because the dialog is a child of the form
    // and its widgets would otherwise be found here too.
    checkAll(form.get());
    form->showHits({0});
    auto* dialog = form->findChild<HitsDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(nameOf(dialog->table), "Где найдены ключи");
    checkAll(dialog);
}

// The window starts with the lists, page limit and choices it held when it was closed; the
// samples only on a first start.
TEST_F(WindowTest, ListsSurviveARestart) {
    open();
    // The blank line in the middle must survive as an entry of its own, giving three entries and
    // not two.
    form->UrlsMemo->setPlainText("http://a.test/\n\nhttp://b.test/");
    form->KeysMemo->setPlainText("ключ\nфраза из слов");
    form->ScanPagesLimitEdit->setValue(12);
    form->WordFormsCheck->setChecked(true);
    // Closing is what saves the lists, and it must do so exactly once.
    form->close();
    ASSERT_EQ(savedLists.size(), 1u);
    EXPECT_EQ(savedLists[0].urls, (QStringList{"http://a.test/", "", "http://b.test/"}));
    EXPECT_EQ(savedLists[0].keys, (QStringList{"ключ", "фраза из слов"}));
    EXPECT_EQ(savedLists[0].pageLimit, 12);
    // The choices may have been saved more than once by now, so the latest record is the one that
    // counts.
    ASSERT_FALSE(savedChoices.empty());
    EXPECT_TRUE(savedChoices.back().wordForms);

    // Hands the saved record to the fixture, which must happen before open() builds the next
    // window from it.
    keptLists = savedLists[0];
    open();
    EXPECT_EQ(form->UrlsMemo->lines(), savedLists[0].urls);
    EXPECT_EQ(form->KeysMemo->lines(), savedLists[0].keys);
    EXPECT_EQ(form->ScanPagesLimitEdit->value(), 12);
}

// A list is read from a file as pasted text is (here UTF-16 with its byte-order mark), from the
// box's context menu or dropped on the box, and written to one from the menu in UTF-8.
TEST_F(WindowTest, ListsOpenAndSaveAsFiles) {
    open();
    QFile utf16(folder.filePath("urls-utf16.txt"));
    ASSERT_TRUE(utf16.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral("http://сайт.test/\r\nhttp://x.test/");
    // FF FE marks little-endian UTF-16. The text follows as raw memory, two bytes for each code
    // unit, in the byte order of the machine running the test, so mark and data agree on a
    // little-endian one.
    utf16.write(QByteArray("\xFF\xFE") +
                QByteArray(reinterpret_cast<const char*>(text.utf16()), 2 * text.size()));
    // Closing flushes the buffer, so the window reads the complete file.
    utf16.close();
    // Works like the timer in the test of Qt's texts: the callback runs while the menu is open.
    // The entry is found by its exact text, including the single ellipsis character. Set
    // fileToPick before calling, because it is the answer to the file question that the entry
    // raises.
    const auto chooseInMenu = [&](LinesEdit* box, const QString& action) {
        QTimer::singleShot(0, [action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* item : menu->actions())
                if (item->text() == action)
                    item->trigger();
            menu->close();
        });
        emit box->customContextMenuRequested(QPoint(10, 10));
    };
    fileToPick = utf16.fileName();
    chooseInMenu(form->UrlsMemo, "Открыть файл…");
    // Neither entry keeps a carriage return from the \r\n between them.
    EXPECT_EQ(form->UrlsMemo->lines(), (QStringList{"http://сайт.test/", "http://x.test/"}));

    fileToPick = folder.filePath("keys-out.txt");
    form->KeysMemo->setPlainText("один\nдва");
    chooseInMenu(form->KeysMemo, "Сохранить в файл…");
    QFile saved(fileToPick);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Each line is ended by a newline, the last one too: two lines without a final break become
    // "один\nдва\n". The file is opened without text mode, so the line ends are compared as
    // written.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), "один\nдва\n");

    // Dropped: the file replaces the keyword list.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(saved.fileName())});
    // Old text is put in first to tell replacing from inserting. The newline at the end of the
    // dropped file must not produce an empty third line.
    form->KeysMemo->setPlainText("старое");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Drag events go to the viewport, like clicks. Both events point to data without owning it, so
    // it has to outlive them.
    QCoreApplication::sendEvent(form->KeysMemo->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->KeysMemo->viewport(), &drop);
    EXPECT_EQ(form->KeysMemo->lines(), (QStringList{"один", "два"}));
}

// At its minimum size no control of the window lies over another, and none is squeezed empty.
TEST_F(WindowTest, AtItsMinimumSizeNoControlLiesOverAnother) {
    open();
    EXPECT_EQ(form->minimumSize(), QSize(980, 530));
    // No text is clipped: «при необходимости» whole, every caption and check box.
    EXPECT_GE(form->javaScriptCombo->width(), form->javaScriptCombo->sizeHint().width());
    // Runs at the opening size, before the window is shrunk. A label counts as a caption when it
    // has a buddy, meaning that it names a control.
    for (QWidget* text : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* label = qobject_cast<QLabel*>(text);
        // The status and the keyword box's message wrap or run on: no caption of a control.
        const bool caption = (label && label->buddy()) || qobject_cast<QCheckBox*>(text);
        if (caption) {
            EXPECT_GE(text->width(), text->sizeHint().width())
                << text->objectName().toStdString() << " "
                << (label ? label->text().toStdString() : "");
        }
    }
    // Asks for less than the minimum on purpose: Qt raises the request to 980 by 530, which the
    // next line confirms.
    form->resize(600, 300);
    EXPECT_EQ(form->size(), form->minimumSize());
    const QList<QWidget*> controls = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < controls.size(); ++i) {
        // Hidden controls are left out, as they may share a place with visible ones.
        if (!controls[i]->isVisibleTo(form.get()))
            continue;
        EXPECT_GE(controls[i]->height(), 10) << controls[i]->objectName().toStdString();
        // Starting at i + 1 compares each pair once and no control with itself. Touching is
        // allowed: a control 10 pixels wide at x = 0 covers 0 to 9, so a neighbour at x = 10 does
        // not intersect it.
        for (int j = i + 1; j < controls.size(); ++j) {
            if (controls[j]->isVisibleTo(form.get())) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " over "
                    << controls[j]->objectName().toStdString();
            }
        }
    }
}

// The border between the lists and the results box is dragged: the lists widen as much as the
// results box narrows, and keep that width when the window is resized; the results box keeps 300
// pixels at least.
TEST_F(WindowTest, TheBorderBetweenTheListsAndTheResultsIsDragged) {
    open();
    // Sends a press and one move with the left button held, by pixels to the right. The global
    // position is worked out from the place of the press, before the border has moved, and local
    // and global positions shift by the same amount.
    const auto drag = [&](int by) {
        QWidget* border = form->listsBorder;
        const QPointF at(3, 50);
        QMouseEvent press(QEvent::MouseButtonPress, at, border->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(border, &press);
        const QPointF to = at + QPointF(by, 0);
        QMouseEvent move(QEvent::MouseMove, to, border->mapToGlobal(at) + QPointF(by, 0),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(border, &move);
    };
    EXPECT_EQ(form->UrlsMemo->geometry(), QRect(8, 27, 211, 198));
    drag(100);
    EXPECT_EQ(form->UrlsMemo->geometry(), QRect(8, 27, 311, 198));
    EXPECT_EQ(form->KeysMemo->width(), 311);
    // What the lists gain the results lose, 752 - 100 = 652, while the right edge stays at 977.
    EXPECT_EQ(form->ResultsMemo->geometry(), QRect(325, 27, 652, 407));
    form->resize(1184, 762);
    EXPECT_EQ(form->UrlsMemo->geometry(), QRect(8, 27, 311, 298));
    EXPECT_EQ(form->ResultsMemo->geometry(), QRect(325, 27, 852, 507));
    // Far more than there is room for. The lists stop widening when the results are down to 300
    // pixels, with their left edge at 1177 - 300 = 877.
    drag(2000);
    EXPECT_EQ(form->ResultsMemo->width(), 300);
    // The window loses 204 pixels here. Had the lists kept their width, the results would be left
    // with 300 - 204 = 96, so the lists have to give way without the two overlapping.
    form->resize(form->minimumSize());
    EXPECT_GE(form->ResultsMemo->width(), 300);
    EXPECT_FALSE(form->UrlsMemo->geometry().intersects(form->ResultsMemo->geometry()));
}

} // namespace
