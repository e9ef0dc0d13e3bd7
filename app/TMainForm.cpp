// The window is one class by design (its controls and their handlers are the design's names); its
// dialogs, geometry, hand-offs and throttled painting live in files of their own. What is left here
// is the controls, their handlers and the front end's side of a run, some 600 lines.

#include "app/TMainForm.h"

#include "app/HistoryDialogs.h"
#include "app/HitsDialog.h"
#include "app/LabelledComboBox.h"
#include "app/LinesEdit.h"
#include "app/ListsBorder.h"
#include "app/PaintThrottle.h"
#include "app/StartupChecks.h"
#include "history/HistoryRecorder.h"
#include "report/CsvExport.h"
#include "report/InputLines.h"
#include "report/RunStatus.h"
#include "scraper/match/KeyExpression.h"
#include "text/Failure.h"
#include "text/LogTimeStamp.h"
#include "text/ShuttingDown.h"
#include "text/SystemInfo.h"
#include "text/TextEdits.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

namespace {

const QSize ClientSize(984, 662);
// Designed rectangles are given for a client area of ClientSize. This one has a name because
// widestListsWidening() needs it again to work out how far the lists may grow.
const QRect ResultsDesigned(225, 27, 752, 407);
constexpr int ProgressBarHeight = 17;

// Fills the URL list when no lists were kept from an earlier session. Kept lists replace the
// samples even when they are empty.
const QStringList SampleUrls = {
    QStringLiteral("http://salon-krasoty.test\t"),
    QStringLiteral("http://www.beauty-studio.test\t"),
    QStringLiteral("http://kosmetolog.spb.test\t"),
    QStringLiteral("http://epilyaciya.example\t"),
    QStringLiteral("http://www.laser-clinic.example\t"),
    QStringLiteral("http://akne-net.test\t"),
    QStringLiteral("http://mezoterapiya.example\t"),
    QStringLiteral("http://kontur-plastika.test\t"),
    QStringLiteral("http://spa-relax.example\t"),
    QStringLiteral("http://estetika.test\t"),
    QStringLiteral("https://xn--e1afmkfd.xn--80akhbyknj4f/"),
    QStringLiteral("http://catalog.example/?city=msk&type=salon&page=2"),
};

const QStringList SampleKeywords = {
    QStringLiteral("эпиляция воском"),   QStringLiteral("эпиляция шоколадом"),
    QStringLiteral("лазерная эпиляция"), QStringLiteral("лечение акне"),
    QStringLiteral("мезотерапия"),       QStringLiteral("контурная пластика"),
};

// Tahoma where it is installed, else the desktop's sans-serif font.
QFont formFont(int pointSize) {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    return font;
}

// Narrows a label's font until its text fits the room the layout gives it: the substitute for a
// missing Tahoma is often wider.
void fitText(QLabel* label, int width) {
    QFont font = label->font();
    // Goes down one point at a time and stops at 6 points even if the text is still too wide. A
    // font sized in pixels reports -1 points and is left alone.
    while (QFontMetrics(font).horizontalAdvance(label->text()) > width && font.pointSize() > 6) {
        font.setPointSize(font.pointSize() - 1);
        label->setFont(font);
    }
}

// The settings file, where the window also keeps the size of its hits dialog.
QSettings windowSettings() {
    // QSettings cannot be copied; returned as a temporary it is built directly in the caller's
    // expression, and each call opens the settings anew.
    return QSettings(QStringLiteral("sitekeys"), QStringLiteral("sitekeys"));
}
const QString HitsDialogSizeKey = QStringLiteral("window/hitsDialogSize");

// A control named after the label before it, for the keyboard (the label's buddy) and for screen
// readers (its accessible name: the label's text without the colon).
void nameAfter(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    QString name = label->text();
    if (name.endsWith(u':'))
        name.chop(1);
    control->setAccessibleName(name);
}

// Ctrl+A whatever other modifiers are held; the standard select-all sequence also covers the
// A key under a non-Latin keyboard layout.
bool isCtrlA(const QKeyEvent* event) {
    return (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) ||
           event->matches(QKeySequence::SelectAll);
}

} // namespace

// Binds the window to the real desktop: message boxes, file dialogs, the settings file and the
// ways to end the program. The form reaches these through the environment's functions alone, so
// another set can be put in their place. The settings and tlsAvailable are not assigned here.
MainFormEnvironment MainFormEnvironment::desktop() {
    MainFormEnvironment environment;
    environment.programFolder = ::programFolder();
    environment.showWarning = [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        box.exec();
    };
    environment.showError = [](const QString& text) {
        QMessageBox::critical(nullptr, ApplicationTitle.toString(), text, QMessageBox::Ok);
    };
    // Queued rather than called at once: the form may ask for this from its first show, before the
    // event loop runs, and an exit() at that moment would have no effect.
    environment.endProgram = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); };
    // Ends the process without running destructors or exit handlers, so nothing waits for a run's
    // thread.
    environment.endProcessNow = [] { std::_Exit(0); };
    environment.openDocument = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    environment.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.saveScanChoices = [](const ProgramSettings& settings) {
        ::saveScanChoices(settings);
    };
    // With no size stored this is an invalid QSize, which showHitsOf() recognises and then leaves
    // the dialog its own size.
    environment.hitsDialogSize = windowSettings().value(HitsDialogSizeKey).toSize();
    environment.saveHitsDialogSize = [](const QSize& size) {
        windowSettings().setValue(HitsDialogSizeKey, size);
    };
    environment.keptLists = loadKeptLists();
    environment.saveLists = [](const KeptLists& lists) { (void)saveKeptLists(lists); };
    const QString textFiles = QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)");
    // The filter text is captured by value because the function outlives this call.
    environment.fileToOpen = [textFiles](const QString& caption) {
        return QFileDialog::getOpenFileName(nullptr, caption, {}, textFiles);
    };
    environment.fileToSave = [textFiles](const QString& caption) {
        return QFileDialog::getSaveFileName(nullptr, caption, {}, textFiles);
    };
    return environment;
}

namespace {

// The flags run left, top, right, bottom.
constexpr Anchors LeftTop{true, true, false, false};
constexpr Anchors LeftBottom{true, false, false, true};

} // namespace

// The order of the steps matters. The tab order needs every control to exist, and
// setUpHitsAction() must follow setUpKeyboard(), since it replaces the key handler that one gives
// ResultsMemo; the other way round Ctrl+Enter would be lost. The first resize also comes after the
// controls, as resizeEvent() lays out all of them.
TMainForm::TMainForm(MainFormEnvironment environment)
    : environment_(std::move(environment)), outputs_(*this, environment_.settings.filesFolder) {
    setWindowTitle(ApplicationTitle.toString());
    setFont(formFont(8));
    QPalette buttonFace = palette();
    // Paints the form's background in the colour of button faces.
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    createLists();
    createScanChoices();
    createRunButtons();
    createLogAndProgress();
    setUpKeyboard();
    setUpHitsAction();

    connect(StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
    connect(PauseButton, &QPushButton::clicked, this, &TMainForm::PauseButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
    connect(ExcelButton, &QPushButton::clicked, this, &TMainForm::ExcelButtonClick);
    connect(historyButton, &QPushButton::clicked, this, &TMainForm::openHistory);
    connect(tableButton, &QPushButton::clicked, this, &TMainForm::openResultsTable);
    // F5 starts a run as «СТАРТ» does, Esc stops one as «стоп» does.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] {
        // The shortcut works independently of the button, so it checks the button's state itself;
        // during a run F5 does nothing.
        if (StartButton->isEnabled())
            StartButtonClick();
    });
    // Only while a run is busy: else Esc is the dialogs' own.
    stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopShortcut_->setEnabled(false);
    connect(stopShortcut_, &QShortcut::activated, this, [this] {
        if (Scraper)
            StopButtonClick();
    });

    // Narrower, «История…» would lie over «JavaScript:»'s list; lower, the URL list would shrink
    // to nothing.
    setMinimumSize(980, 530);
    resize(ClientSize);
    // The available area leaves out task bars and docks. With no screen reported, the window stays
    // where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

LinesEdit* TMainForm::addLinesEdit(const QString& name, const QString& label, QPoint labelAt,
                                   QRect designed, Anchors anchors) {
    // The caption follows the same edge as its box: a box tied to the top has a caption tied to
    // the top, and any other has one that moves with the bottom.
    QLabel* caption = addLabel(label, labelAt, (anchors.top ? LeftTop : LeftBottom));
    auto* edit = new LinesEdit(this);
    nameAfter(caption, edit);
    edit->setObjectName(name);
    place(edit, designed, anchors);
    return edit;
}

QPushButton* TMainForm::addButton(const QString& name, const QString& text, QRect designed,
                                  Anchors anchors, int pointSize) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    // A size of 0 or less keeps the window's own font.
    if (pointSize > 0)
        button->setFont(formFont(pointSize));
    place(button, designed, anchors);
    return button;
}

void TMainForm::createLists() {
    UrlsMemo = addLinesEdit(QStringLiteral("UrlsMemo"), QStringLiteral("Список URL"), {8, 8},
                            {8, 27, 211, 198}, {true, true, false, true});
    const std::optional<KeptLists>& kept = environment_.keptLists;
    UrlsMemo->setPlainText((kept ? kept->urls : SampleUrls).join(u'\n'));
    offerListFiles(UrlsMemo, QStringLiteral("список URL"));
    KeysMemo = addLinesEdit(QStringLiteral("KeysMemo"), QStringLiteral("Список ключевых слов"),
                            {8, 241}, {8, 260, 211, 134}, LeftBottom);
    KeysMemo->setPlainText((kept ? kept->keys : SampleKeywords).join(u'\n'));
    offerListFiles(KeysMemo, QStringLiteral("список ключевых слов"));
    createKeyOperatorChoice();
    ResultsMemo =
        addLinesEdit(QStringLiteral("ResultsMemo"), QStringLiteral("Результаты сканирования"),
                     {225, 8}, ResultsDesigned, {true, true, true, true});
    // addLinesEdit() returns only the box, so its caption is found again through the buddy link.
    // geometryOf() needs the caption to move it along with the results box.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == ResultsMemo)
            resultsCaption_ = label;
    alignResultsWithUrls();
    tableButton = addButton(QStringLiteral("tableButton"), QStringLiteral("Таблица…"),
                            {897, 4, 80, 21}, {false, true, true, false});
    listsBorder = new ListsBorder(this);
    // Fills the gap between the boxes: the lists end at 8 + 211 = 219 and the results box starts
    // at 225, which leaves 6 pixels to grab.
    place(listsBorder, {219, 27, 6, 198}, {true, true, false, true});
    listsBorder->onDrag = [this](int movedBy) { dragListsBorder(movedBy); };
}

// The lists widen by as much as the results box narrows, the lists no narrower than designed
// less a third, the results box no narrower than 300 pixels.
void TMainForm::dragListsBorder(int movedBy) {
    // The bound applies to the total, not to the single step. With a results box 752 wide by its
    // anchors the total may run from -70 to 452, so the lists are between 141 and 663 pixels wide.
    listsWidened_ = qBound(-70, listsWidened_ + movedBy, widestListsWidening());
    for (const Placement& placement : placements_)
        placement.widget->setGeometry(geometryOf(placement));
}

// Works from the width the anchors alone would give, without the current widening, so the limit
// does not shift while the border is dragged. A width of 300 or less gives 0: the lists may then
// shrink but not grow.
int TMainForm::widestListsWidening() const {
    const QRect results =
        anchoredGeometry(ResultsDesigned, {true, true, true, true}, ClientSize, size());
    return qMax(0, results.width() - 300);
}

// Applies one number in three ways. With listsWidened_ at 20 the lists grow from 211 to 231, the
// results box starts at 245 instead of 225 while its right edge stays, and the border and the
// results caption move 20 to the right whole. Other controls get the anchored rectangle unchanged.
QRect TMainForm::geometryOf(const Placement& placement) const {
    QRect at = anchoredGeometry(placement.designed, placement.anchors, ClientSize, size());
    QWidget* widget = placement.widget;
    if (widget == UrlsMemo || widget == KeysMemo || widget == keyOperatorsCheck ||
        widget == keysProblemLabel)
        at.setWidth(at.width() + listsWidened_);
    else if (widget == ResultsMemo)
        at.setLeft(at.left() + listsWidened_);
    else if (widget == listsBorder || widget == resultsCaption_)
        at.translate(listsWidened_, 0);
    return at;
}

// The results box stands beside the URL list line for line: neither wraps, a scroll of one (by
// the user, a selection or the cursor) scrolls the other to the same line, and the results are
// read only (selected and copied still).
void TMainForm::alignResultsWithUrls() {
    UrlsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ResultsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ResultsMemo->setReadOnly(true);
    ResultsMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The program fills this box, so there is no user edit to undo, and the lines of a long run do
    // not pile up in an undo history.
    ResultsMemo->setUndoRedoEnabled(false);
    // A box scrolled to show its cursor moves its scroll bar without a signal; its repaint
    // request tells of every scroll.
    const auto follow = [](LinesEdit* from, LinesEdit* to) {
        // The boxes are linked both ways. The echo dies out because a scroll bar set to the value
        // it already has emits nothing.
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(from, &QPlainTextEdit::updateRequest, to, [from, to](const QRect&, int dy) {
            // A dy of 0 is a plain repaint, such as a blinking cursor, and says nothing about
            // scrolling.
            if (dy != 0)
                to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
        });
    };
    follow(UrlsMemo, ResultsMemo);
    follow(ResultsMemo, UrlsMemo);
}

// Must run after KeysMemo is created and filled, since it connects to that box and checks its
// lines at the end.
void TMainForm::createKeyOperatorChoice() {
    keyOperatorsCheck = new QCheckBox(QStringLiteral("Операторы в ключах"), this);
    keyOperatorsCheck->setObjectName(QStringLiteral("keyOperatorsCheck"));
    keyOperatorsCheck->setChecked(environment_.settings.keyOperators);
    place(keyOperatorsCheck, {8, 397, 211, 19}, LeftBottom);
    keysProblemLabel = new QLabel(this);
    keysProblemLabel->setObjectName(QStringLiteral("keysProblemLabel"));
    keysProblemLabel->setWordWrap(true);
    keysProblemLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    keysProblemLabel->setStyleSheet(QStringLiteral("color: #C00000;"));
    place(keysProblemLabel, {8, 416, 211, 30}, LeftBottom);
    connect(KeysMemo, &QPlainTextEdit::textChanged, this, &TMainForm::showKeysProblem);
    connect(keyOperatorsCheck, &QCheckBox::toggled, this, &TMainForm::showKeysProblem);
    // The text and the tick were both set before the connections above, so neither signal has
    // reported them; this call checks the keywords the window starts with.
    showKeysProblem();
}

// Told as the user types, before any run: the first line that cannot be read, all of them in the
// tooltip.
void TMainForm::showKeysProblem() {
    QStringList problems;
    // With operators switched off no line is examined, the list stays empty and the label is
    // hidden. value(0) gives an empty text then, where at(0) would be out of range.
    if (keyOperatorsCheck->isChecked())
        for (const UnreadableKeyLine& line : unreadableKeyLines(KeysMemo->lines()))
            problems << QStringLiteral("Ключ не разобран: %1 — %2").arg(line.line, line.reason);
    keysProblemLabel->setText(problems.value(0));
    keysProblemLabel->setToolTip(problems.join(u'\n'));
    keysProblemLabel->setVisible(!problems.isEmpty());
}

void TMainForm::createScanChoices() {
    // The caption starts at 225 and the spin box at 435; less a gap of 4 that leaves 206 pixels,
    // and the font is reduced if the text needs more.
    QLabel* limitLabel = addLabel(QStringLiteral("Сканировать страниц на каждом сайте:"),
                                  {225, 443}, LeftBottom, 435 - 225 - 4);
    ScanPagesLimitEdit = new QSpinBox(this);
    nameAfter(limitLabel, ScanPagesLimitEdit);
    ScanPagesLimitEdit->setObjectName(QStringLiteral("ScanPagesLimitEdit"));
    ScanPagesLimitEdit->setRange(PageLimit.minimum, PageLimit.maximum);
    ScanPagesLimitEdit->setSingleStep(1);
    // A kept limit may lie outside the range allowed now and is brought into it. Without kept
    // lists the default applies.
    ScanPagesLimitEdit->setValue(environment_.keptLists
                                     ? PageLimit.bounded(environment_.keptLists->pageLimit)
                                     : PageLimit.byDefault);
    place(ScanPagesLimitEdit, {435, 440, 50, 21}, LeftBottom);

    WordFormsCheck = new QCheckBox(QStringLiteral("Учитывать словоформы"), this);
    WordFormsCheck->setObjectName(QStringLiteral("WordFormsCheck"));
    WordFormsCheck->setChecked(environment_.settings.wordForms);
    place(WordFormsCheck, {497, 441, 164, 19}, LeftBottom);

    QLabel* parallelLabel =
        addLabel(QStringLiteral("Сайтов одновременно:"), {667, 443}, LeftBottom, 795 - 667 - 4);
    ParallelSitesEdit = new QSpinBox(this);
    nameAfter(parallelLabel, ParallelSitesEdit);
    ParallelSitesEdit->setObjectName(QStringLiteral("ParallelSitesEdit"));
    ParallelSitesEdit->setRange(ParallelSites.minimum, ParallelSites.maximum);
    ParallelSitesEdit->setValue(ParallelSites.bounded(environment_.settings.parallelSites));
    place(ParallelSitesEdit, {795, 440, 50, 21}, LeftBottom);
}

void TMainForm::createRunButtons() {
    StartButton = addButton(QStringLiteral("StartButton"), QStringLiteral("СТАРТ"),
                            {8, 448, 193, 37}, LeftBottom, 14);
    PauseButton = addButton(QStringLiteral("PauseButton"), QStringLiteral("пауза"),
                            {225, 460, 75, 25}, LeftBottom);
    // Being checkable, the button flips by itself on every click; PauseButtonClick() then sets it
    // to the run's real state.
    PauseButton->setCheckable(true); // pressed while the run is paused
    StopButton = addButton(QStringLiteral("StopButton"), QStringLiteral("стоп"), {306, 460, 75, 25},
                           LeftBottom);
    visibleTextCheck = new QCheckBox(QStringLiteral("Только видимый текст"), this);
    visibleTextCheck->setObjectName(QStringLiteral("visibleTextCheck"));
    visibleTextCheck->setChecked(environment_.settings.visibleText);
    place(visibleTextCheck, {389, 463, 158, 19}, LeftBottom);
    QLabel* javaScriptLabel = addLabel(QStringLiteral("JavaScript:"), {549, 465}, LeftBottom, 58);
    javaScriptCombo = new QComboBox(this);
    nameComboBoxByItsLabel(javaScriptCombo);
    nameAfter(javaScriptLabel, javaScriptCombo);
    javaScriptCombo->setObjectName(QStringLiteral("javaScriptCombo"));
    // In the order of JavaScript's values.
    javaScriptCombo->addItems({QStringLiteral("не выполнять"), QStringLiteral("при необходимости"),
                               QStringLiteral("всегда")});
    // The index is the enum's number, and StartButtonClick() and keepLists() cast it back the same
    // way. A new entry has to take the same place in the list and in the enum.
    javaScriptCombo->setCurrentIndex(int(environment_.settings.javaScript));
    place(javaScriptCombo, {607, 462, 146, 22}, LeftBottom);
    ExcelButton = addButton(QStringLiteral("ExcelButton"), QStringLiteral("В Excel"),
                            {868, 448, 109, 37}, {false, false, true, true}, 14);
    historyButton = addButton(QStringLiteral("historyButton"), QStringLiteral("История…"),
                              {757, 465, 105, 20}, {false, false, true, true});
}

void TMainForm::createLogAndProgress() {
    LogsMemo = addLinesEdit(QStringLiteral("LogsMemo"), QStringLiteral("Логи"), {8, 491},
                            {8, 510, 969, 118}, {true, false, true, true});
    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setAccessibleName(QStringLiteral("Ход работы"));
    place(statusLine, {8, 629, 969, 15}, {true, false, true, true});
    statusTimer_ = new QTimer(this);
    // Refreshes the status line once a second between events, so that it moves on while a page is
    // loading. handle() starts it with a run and runEnded() stops it.
    statusTimer_->setInterval(1000);
    connect(statusTimer_, &QTimer::timeout, this, &TMainForm::showRunStatus);
    LogsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);

    // Created before the throttle, which copies the widget pointers it is given; LogsMemo already
    // exists, and so does ResultsMemo from createLists().
    ProgressBar = new QProgressBar(this);
    paintThrottle_ = new PaintThrottle(this, {LogsMemo, ResultsMemo, ProgressBar}, [this] {
        LogsMemo->catchUp();
        ResultsMemo->catchUp();
    });
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(QStringLiteral("Ход сканирования"));
    ProgressBar->setMaximum(100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #A0A0A0; background: palette(base); }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 #008000, stop:1 #C0DCC0); }"));
}

// The tab order of the form, a click selecting a list whole, and Ctrl+A in every box.
void TMainForm::setUpKeyboard() {
    QWidget* const order[] = {
        UrlsMemo,        ScanPagesLimitEdit, WordFormsCheck, ParallelSitesEdit,
        StartButton,     tableButton,        ResultsMemo,    ExcelButton,
        historyButton,   PauseButton,        StopButton,     visibleTextCheck,
        javaScriptCombo, LogsMemo,           KeysMemo,       keyOperatorsCheck};
    // setTabOrder() links one pair at a time, so the 16 controls take 15 calls and the loop ends
    // one short of the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    // LogsMemo gets no such handler: a click there leaves the selection alone, so a part of the
    // log can be picked out with the mouse.
    UrlsMemo->onClick = [this] { UrlsMemo->selectAll(); };
    KeysMemo->onClick = [this] { KeysMemo->selectAll(); };
    ResultsMemo->onClick = [this] { ResultsMemo->selectAll(); };
    for (LinesEdit* memo : {UrlsMemo, KeysMemo, ResultsMemo, LogsMemo})
        memo->onKeyDown = [memo](QKeyEvent* event) {
            if (isCtrlA(event))
                memo->selectAll();
            // Answering false lets the box handle the key as well, so typing and the other
            // shortcuts go on working.
            return false;
        };
}

TMainForm::~TMainForm() = default;

QLabel* TMainForm::addLabel(const QString& text, QPoint at, Anchors anchors, int maxWidth) {
    auto* label = new QLabel(text, this);
    // The font is settled before adjustSize(), because the label's size follows from it. A
    // maxWidth of 0 or less means no limit.
    if (maxWidth > 0)
        fitText(label, maxWidth);
    label->adjustSize();
    place(label, QRect(at, label->size()), anchors);
    return label;
}

// Remembers the designed rectangle, from which each later layout is worked out afresh. Starting
// from the current geometry instead would add up the shifts of every resize. A control that is not
// placed here must be laid out by hand, as the progress bar is.
void TMainForm::place(QWidget* widget, QRect designed, Anchors anchors) {
    placements_.push_back({widget, designed, anchors});
    widget->setGeometry(designed);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The results box keeps its 300 pixels whatever the border did before.
    listsWidened_ = qMin(listsWidened_, widestListsWidening());
    for (const Placement& placement : placements_)
        placement.widget->setGeometry(geometryOf(placement));
    // Runs along the whole bottom edge at a fixed height, which is why it is not among the
    // placements.
    ProgressBar->setGeometry(0, height() - ProgressBarHeight, width(), ProgressBarHeight);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again when the window is hidden and shown; the checks and the greeting
    // belong to the first one only.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TMainForm::FormShow() {
    // The folder checks guard the files the program keeps next to itself: an installed copy
    // keeps them elsewhere, so only the TLS check applies to it.
    const bool filesBesideProgram = environment_.settings.filesFolder == environment_.programFolder;
    const std::optional<QString> warning = startupCheckMessage(
        filesBesideProgram ? environment_.programFolder : QString(), environment_.tlsAvailable);
    if (warning) {
        environment_.showWarning(StartupWarningCaption.toString(), *warning);
        // endProgram() may only queue the exit, so the window is hidden at once, and the return
        // keeps the greeting out of the log.
        hide();
        environment_.endProgram();
        return;
    }
    appendLog(QStringLiteral("Спасибо, что пользуетесь парсером от сервиса SiteKeys!"));
    appendLog(QStringLiteral("Задайте список URL и нажмите кнопку <СТАРТ>. Парсер обойдёт "
                             "страницы и соберет ключевые слова"));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Comes first because with a run under way endProcessNow() ends the process, and nothing after
    // it would be saved.
    keepLists();
    if (Scraper) {
        // The run is abandoned: no final steps, no log file, no wait for its thread.
        setApplicationShuttingDown();
        // If the environment's function returns instead of ending the process, the window goes on
        // to close in the ordinary way.
        environment_.endProcessNow();
    }
    QWidget::closeEvent(event);
}

// What the window holds is what it starts with next time: the lists, the page limit, the choices.
void TMainForm::keepLists() {
    // Given in the order of KeptLists: the URLs, the keywords, the page limit.
    if (environment_.saveLists)
        environment_.saveLists({UrlsMemo->lines(), KeysMemo->lines(), ScanPagesLimitEdit->value()});
    if (!environment_.saveScanChoices)
        return;
    // Changes a copy: ticks altered since the start must not reach the settings that describe the
    // current or last run.
    ProgramSettings choices = environment_.settings;
    choices.wordForms = WordFormsCheck->isChecked();
    choices.visibleText = visibleTextCheck->isChecked();
    choices.keyOperators = keyOperatorsCheck->isChecked();
    choices.javaScript = JavaScript(javaScriptCombo->currentIndex());
    choices.parallelSites = ParallelSitesEdit->value();
    environment_.saveScanChoices(choices);
}

// Gives a list box two extra menu entries and the file drop. Opening from the menu and dropping a
// file both end in openListFile(). Without a file dialog in the environment the entries act as if
// the user had cancelled.
void TMainForm::offerListFiles(LinesEdit* list, const QString& name) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list, name](const QPoint& at) {
        // createStandardContextMenu() leaves the menu to its caller. exec() returns only when the
        // menu is closed and the chosen action has run, so deleting it at the end of this function
        // is early enough.
        const std::unique_ptr<QMenu> menu(list->createStandardContextMenu(at));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Открыть файл…"), this, [this, list, name] {
            const QString path = environment_.fileToOpen
                                     ? environment_.fileToOpen(QStringLiteral("Открыть ") + name)
                                     : QString();
            if (!path.isEmpty())
                openListFile(list, path);
        });
        menu->addAction(QStringLiteral("Сохранить в файл…"), this, [this, list, name] {
            const QString path = environment_.fileToSave
                                     ? environment_.fileToSave(QStringLiteral("Сохранить ") + name)
                                     : QString();
            if (path.isEmpty())
                return;
            try {
                writeListFile(path, list->lines());
            } catch (const Failure& failure) {
                environment_.showError(failure.message());
            }
        });
        menu->exec(list->viewport()->mapToGlobal(at));
    });
    list->onFileDropped = [this, list](const QString& path) { openListFile(list, path); };
}

// Read as pasted text is: UTF-8 or UTF-16, a byte-order mark skipped, any line ending.
void TMainForm::openListFile(LinesEdit* list, const QString& path) {
    try {
        // Replaces the whole list. The file is read before the box is touched, so after a failure
        // the old list is still there.
        list->setPlainText(readInputFile(path).join(u'\n'));
    } catch (const Failure& failure) {
        environment_.showError(failure.message());
    }
}

// Refuses lists that hold nothing but blanks, then starts a run in a fixed order: buttons off, the
// controls copied into the settings, the history recorder made from those settings, the scraper
// created and started. Moving the copy further down would start the run, and its history, with the
// previous choices.
void TMainForm::StartButtonClick() {
    if (text::trimBlanks(UrlsMemo->toPlainText()).isEmpty()) {
        appendLog(QStringLiteral("Внесите ссылки в список URL!"));
        return;
    }
    if (text::trimBlanks(KeysMemo->toPlainText()).isEmpty()) {
        appendLog(QStringLiteral("Внесите ключевые слова в список!"));
        return;
    }
    // Off before anything else, so neither the button nor F5 can start a second run.
    setRunButtonsEnabled(false);
    environment_.settings.wordForms = WordFormsCheck->isChecked();
    environment_.settings.visibleText = visibleTextCheck->isChecked();
    environment_.settings.keyOperators = keyOperatorsCheck->isChecked();
    environment_.settings.javaScript = JavaScript(javaScriptCombo->currentIndex());
    environment_.settings.parallelSites = ParallelSitesEdit->value();
    if (environment_.saveScanChoices)
        environment_.saveScanChoices(environment_.settings);
    outputs_.keepHistoryIn(historyForRun());
    // From here until runEnded() a non-null Scraper means that a run is on; pausing, stopping,
    // closing the window and taking over old lists all go by it.
    Scraper = new TScraper(*this, environment_.settings);
    Scraper->start();
}

void TMainForm::PauseButtonClick() {
    // Runs on each way out of the function. The click has already flipped the checkable button, so
    // it is set to what the run says; without a run it springs back up.
    const auto showPaused =
        qScopeGuard([this] { PauseButton->setChecked(Scraper && Scraper->pauseRequested()); });
    if (!Scraper)
        return;
    if (Scraper->pauseRequested()) {
        Scraper->setPauseRequested(false);
        appendStampedLog(QStringLiteral("Отключаем паузу, продолжаем работу"));
    } else {
        Scraper->setPauseRequested(true);
        appendStampedLog(QStringLiteral("Включаем паузу"));
    }
}

void TMainForm::StopButtonClick() {
    if (!Scraper)
        return;
    // The pause is lifted first, so the run is not left paused and asked to stop at the same time.
    if (Scraper->pauseRequested())
        Scraper->setPauseRequested(false);
    PauseButton->setChecked(false);
    // Only a request: Scraper stays set and the start button stays off until the run reports its
    // end and runEnded() follows.
    Scraper->requestStop();
    appendStampedLog(QStringLiteral("Останавливаем работу"));
    ProgressBar->setValue(0);
}

void TMainForm::ExcelButtonClick() {
    exportResults(lines_);
}

void TMainForm::exportResults(const std::vector<LineFinished>& lines) {
    exportFile([&](const QString& path) { writeResultsCsv(path, lines); });
}

// Names the file, has it written by the function given and opens it. When writing fails, the error
// is shown and nothing is opened. write is called before this returns, so callers may capture
// their locals by reference.
void TMainForm::exportFile(const std::function<void(const QString& path)>& write) {
    const QString name = exportFileName(QDateTime::currentDateTime());
    // Joined without a separator, so filesFolder has to end with one.
    const QString path = environment_.settings.filesFolder + name;
    appendStampedLog(QStringLiteral("Сохраняем данные в файл Excel: ") + path);
    try {
        write(path);
    } catch (const Failure& failure) {
        environment_.showError(failure.message());
        return;
    }
    appendStampedLog(QStringLiteral("Открываем файл с результатами"));
    environment_.openDocument(path);
}

void TMainForm::setUpHitsAction() {
    HitsAction = new QAction(QStringLiteral("Где найдены ключи…"), ResultsMemo);
    HitsAction->setObjectName(QStringLiteral("HitsAction"));
    HitsAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // The shortcut works only while the results box has the focus, so the other boxes keep
    // Ctrl+Enter for themselves.
    HitsAction->setShortcutContext(Qt::WidgetShortcut);
    ResultsMemo->addAction(HitsAction);
    // The shortcut needs an active window; the key itself reaches the box in any case.
    ResultsMemo->onKeyDown = [this](QKeyEvent* event) {
        if (isCtrlA(event))
            ResultsMemo->selectAll();
        if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
            !(event->modifiers() & Qt::ControlModifier))
            return false;
        HitsAction->trigger(); // and the box itself takes no line break
        return true;
    };
    connect(HitsAction, &QAction::triggered, this, [this] { showHits(hitsActionLines()); });
    ResultsMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ResultsMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const std::unique_ptr<QMenu> menu(ResultsMemo->createStandardContextMenu(at));
        menu->addSeparator();
        menu->addAction(HitsAction);
        // Holds only while the menu is open. The action fires inside exec(), when the clicked line
        // is known; reset to -1 afterwards, the shortcut goes by the cursor or the selection
        // again.
        contextMenuLine_ = ResultsMemo->cursorForPosition(at).blockNumber();
        menu->exec(ResultsMemo->viewport()->mapToGlobal(at));
        contextMenuLine_ = -1;
    });
}

// The line a context menu was opened on: the pointer names it. From the keyboard, the selected
// lines, or the line under the cursor.
std::vector<int> TMainForm::hitsActionLines() const {
    if (contextMenuLine_ >= 0)
        return {contextMenuLine_};
    const QTextCursor cursor = ResultsMemo->textCursor();
    if (!cursor.hasSelection())
        return {cursor.blockNumber()};
    const QTextDocument* document = ResultsMemo->document();
    const int first = document->findBlock(cursor.selectionStart()).blockNumber();
    const int last = document->findBlock(cursor.selectionEnd()).blockNumber();
    std::vector<int> lines;
    for (int line = first; line <= last; ++line)
        lines.push_back(line);
    return lines;
}

void TMainForm::showHits(const std::vector<int>& lines) {
    std::vector<HitsDialog::Line> shown;
    int previous = -1;
    for (int line : lines) {
        // The empty line after the last result is where a finished run leaves the cursor: it
        // stands for the last result's line.
        const int results = int(lines_.size());
        // All three conditions are needed: without results there is no last one to stand in, and a
        // line that has text in the box is shown as it is.
        if (line >= results && results > 0 && line >= ResultsMemo->lineCount())
            line = results - 1;
        if (line == previous)
            continue;
        previous = line;
        if (line >= 0 && line < results) {
            const LineFinished& result = lines_[std::size_t(line)];
            shown.push_back({result.line, result.url, result.hits});
        } else {
            // A line without a stored result still gets an entry, with the box's own text, no URL
            // and no hits.
            shown.push_back({ResultsMemo->line(line), {}, {}});
        }
    }
    showHitsOf(shown);
}

// The dialog is not modal and deletes itself when closed, so several can be open at once. Its size
// is read while it is finishing, when it still exists: kept in memory for the next dialog and
// stored for the next session.
void TMainForm::showHitsOf(const std::vector<HitsDialog::Line>& shown) {
    auto* dialog = new HitsDialog(this, shown, environment_.openUrl);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (environment_.hitsDialogSize.isValid())
        dialog->resize(environment_.hitsDialogSize);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        environment_.hitsDialogSize = dialog->size();
        if (environment_.saveHitsDialogSize)
            environment_.saveHitsDialogSize(dialog->size());
    });
    dialog->show();
}

// One entry for each result in the order of lines_, so index i here, in Data_UrlParsed() and in
// Data_ICQ() is the same result.
QStringList TMainForm::Data_OrigUrl() const {
    QStringList list;
    for (const LineFinished& line : lines_)
        list << line.line;
    return list;
}

QStringList TMainForm::Data_UrlParsed() const {
    QStringList list;
    for (const LineFinished& line : lines_)
        list << line.url;
    return list;
}

QStringList TMainForm::Data_ICQ() const {
    QStringList list;
    for (const LineFinished& line : lines_)
        list << line.foundText();
    return list;
}

void TMainForm::appendStampedLog(const QString& text) {
    appendLog(stampedLogLine(text));
}

// This and the next readers answer from the controls as they are at the call, not from a copy
// taken at the start. urlLine() gives an empty string for a number outside the list.
int TMainForm::urlLineCount() {
    return UrlsMemo->lineCount();
}

QString TMainForm::urlLine(int i) {
    return UrlsMemo->line(i);
}

QStringList TMainForm::keywordLines() {
    return KeysMemo->lines();
}

int TMainForm::pageLimit() {
    return ScanPagesLimitEdit->value();
}

void TMainForm::clearLog() {
    LogsMemo->clearLines();
}

void TMainForm::appendLog(const QString& line) {
    LogsMemo->appendLine(line);
}

QStringList TMainForm::logLines() {
    return LogsMemo->lines();
}

// Takes every event of a run and brings the window up to date. The outputs and the run's status
// follow the event first, because the lines below read the status they have just reached. Then
// come the status line, the progress bar and, for a start, a result or the end, the results
// themselves.
void TMainForm::handle(const RunEvent& event) {
    outputs_.handle(event);
    runStatus_.follow(event);
    if (std::holds_alternative<RunStarted>(event.what))
        statusTimer_->start();
    // A page refreshes the status at once only when it is a site's start page; for further pages
    // the one-second timer is enough.
    if (std::holds_alternative<RunStarted>(event.what) ||
        std::holds_alternative<ScanStarted>(event.what) ||
        std::holds_alternative<LineFinished>(event.what) ||
        std::holds_alternative<RunEnded>(event.what) ||
        (std::holds_alternative<PageStarted>(event.what) &&
         std::get<PageStarted>(event.what).startPage))
        showRunStatus();
    // follow() tells whether the bar has anything new to show; the maximum is set before the
    // value, which would otherwise be checked against the old range.
    if (runProgress_.follow(event)) {
        ProgressBar->setMaximum(runProgress_.maximum());
        ProgressBar->setValue(runProgress_.position());
        ProgressBar->setToolTip(runProgress_.hint());
    }
    if (std::holds_alternative<RunStarted>(event.what)) {
        // StartButtonClick() has usually done this already; a repeat changes nothing, as the
        // throttle ignores a start while it is active.
        setRunButtonsEnabled(false);
        // The box, lines_ and the open table are emptied together: line i of the box has to be
        // result i in lines_.
        ResultsMemo->clearLines();
        lines_.clear();
        // Filled in for a run still going, so a workbook saved meanwhile says so; the end time and
        // the outcome are replaced when the run ends.
        lastRun_ = {event.atMs, 0, QStringLiteral("идёт"), choicesInWords(), KeysMemo->lines()};
        if (resultsTable_)
            resultsTable_->table->setLines({});
    } else if (const auto* line = std::get_if<LineFinished>(&event.what)) {
        // Exactly one entry here and one line in the box for each finished line, even without any
        // keys found; showHits() relies on the numbers matching.
        lines_.push_back(*line);
        if (resultsTable_)
            resultsTable_->table->append(*line);
        // A failed line keeps its empty found list, so that copied results keep their columns.
        ResultsMemo->appendLine(line->foundText(), line->failure
                                                       ? QStringLiteral("Ошибка: ") + *line->failure
                                                       : QString());
    } else if (std::holds_alternative<RunEnded>(event.what)) {
        // Completed before runEnded(), which forgets the run, while the status still describes it.
        lastRun_.endedMs = event.atMs;
        lastRun_.outcome = runStatus_.line(event.atMs);
        if (resultsTable_)
            resultsTable_->table->catchUp(); // the last lines shown with the run's end
        runEnded();
    }
}

// The run's figures under the log and in the window's title while it runs; how it ended after.
void TMainForm::showRunStatus() {
    QString line = runStatus_.line(QDateTime::currentMSecsSinceEpoch());
    if (runStatus_.running() && !runStatus_.site().isEmpty())
        line += QStringLiteral(" · сайт: ") + runStatus_.site();
    statusLine->setText(line);
    // While running the title leads with the progress, as in "3/12 — " before the program's name,
    // so it can be read from the task bar.
    setWindowTitle(runStatus_.running() ? QStringLiteral("%1/%2 — %3")
                                              .arg(runStatus_.done())
                                              .arg(runStatus_.total())
                                              .arg(ApplicationTitle)
                                        : ApplicationTitle.toString());
}

// Switches the window between idle and busy; enabled means idle. The pause and stop buttons are
// not touched, since their handlers check Scraper. Calling it twice with the same value does no
// harm.
void TMainForm::setRunButtonsEnabled(bool enabled) {
    StartButton->setEnabled(enabled);
    stopShortcut_->setEnabled(!enabled);
    ExcelButton->setEnabled(enabled);
    // The buttons are off exactly while a run is busy: the boxes it fills paint on a schedule.
    LogsMemo->setViewDeferred(!enabled);
    ResultsMemo->setViewDeferred(!enabled);
    if (enabled)
        paintThrottle_->stop();
    else
        paintThrottle_->start();
}

// The log file is written: the buttons come back, the advice about the export button follows,
// the results are selected for copying, and the window forgets the run.
void TMainForm::runEnded() {
    statusTimer_->stop();
    PauseButton->setChecked(false);
    setRunButtonsEnabled(true);
    appendLog(QString());
    appendLog(QStringLiteral("Скопируйте результаты и вставьте в Excel из буфера, либо нажмите "
                             "кнопку <В Excel> для выгрузки в файл."));
    ResultsMemo->setFocus();
    ResultsMemo->selectAll();
    // From here pausing and stopping do nothing, and closing the window no longer ends the process
    // abruptly.
    Scraper = nullptr;
    outputs_.forgetHistory();
}

std::unique_ptr<HistoryRecorder> TMainForm::historyForRun() {
    // Reads the settings and the boxes as they are now, so StartButtonClick() calls it after
    // copying the controls. Problems the history reports go to the log with a time stamp.
    return historyFor(environment_.settings,
                      {ScanPagesLimitEdit->value(), QStringLiteral("excel"), true, std::nullopt},
                      UrlsMemo->lines(), KeysMemo->lines(), std::nullopt,
                      [this](const QString& problem) { appendStampedLog(problem); });
}

// A kept run's lists and the options it was run with, back in the window; an option the run did
// not keep stays as it is.
void TMainForm::takeRunsLists(const RunRecord& run) {
    if (Scraper)
        return; // the lists a run reads stay as they are
    UrlsMemo->setPlainText(run.urls.join(u'\n'));
    KeysMemo->setPlainText(run.keywords.join(u'\n'));
    // Unreadable or empty options give an empty object, and every value below then falls back to
    // what its control already shows.
    const QJsonObject options = QJsonDocument::fromJson(run.options.toUtf8()).object();
    // The fallback also covers a value of the wrong type; a number outside the range is cut to the
    // spin box's limits.
    ScanPagesLimitEdit->setValue(options.value(u"limit").toInt(ScanPagesLimitEdit->value()));
    WordFormsCheck->setChecked(options.value(u"wordForms").toBool(WordFormsCheck->isChecked()));
    visibleTextCheck->setChecked(
        options.value(u"visibleText").toBool(visibleTextCheck->isChecked()));
    keyOperatorsCheck->setChecked(
        options.value(u"operators").toBool(keyOperatorsCheck->isChecked()));
    // A name that is missing or not known leaves the choice in the window unchanged.
    if (const std::optional<JavaScript> javaScript =
            javaScriptNamed(options.value(u"javaScript").toString()))
        javaScriptCombo->setCurrentIndex(int(*javaScript));
    ParallelSitesEdit->setValue(options.value(u"parallel").toInt(ParallelSitesEdit->value()));
    appendStampedLog(QStringLiteral("Списки и параметры запуска от %1 возвращены в окно")
                         .arg(QDateTime::fromMSecsSinceEpoch(run.startedMs)
                                  .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
}

// The run's choices as the workbook's «Запуск» sheet names them.
QString TMainForm::choicesInWords() const {
    // Most choices come from the settings copied at the start. The page limit and the JavaScript
    // wording are read from their controls, so this is called as the run starts, before the user
    // is likely to change them.
    const ProgramSettings& run = environment_.settings;
    QStringList words{QStringLiteral("страниц на сайте: %1").arg(ScanPagesLimitEdit->value()),
                      QStringLiteral("сайтов одновременно: %1").arg(run.parallelSites)};
    if (run.wordForms)
        words << QStringLiteral("словоформы");
    if (run.visibleText)
        words << QStringLiteral("только видимый текст");
    if (run.keyOperators)
        words << QStringLiteral("операторы в ключах");
    words << QStringLiteral("JavaScript: ") + javaScriptCombo->currentText();
    return words.join(QStringLiteral(", "));
}

// The results of the current or last run as a table, filled on while a run goes on.
void TMainForm::openResultsTable() {
    // Made on first use and then kept: closing only hides it, and handle() goes on filling it. It
    // starts with the results so far, and later ones arrive through append().
    if (!resultsTable_) {
        ResultsTableDialog::Actions actions;
        actions.showHits = [this](const std::vector<HitsDialog::Line>& lines) {
            showHitsOf(lines);
        };
        actions.openUrl = environment_.openUrl;
        actions.fileToSave = environment_.fileToSave;
        actions.showError = environment_.showError;
        // Read when a workbook is saved, not now, so the sheet describes the run as it stands at
        // that moment.
        actions.describeRun = [this] { return lastRun_; };
        resultsTable_ = new ResultsTableDialog(this, std::move(actions));
        resultsTable_->table->setLines(lines_);
    }
    resultsTable_->show();
    resultsTable_->raise();
}

// Each call opens a new dialog that deletes itself when closed. Its actions lead back into this
// window's own methods, so exports and hits from old runs take the same path as those of the
// current one.
void TMainForm::openHistory() {
    HistoryActions actions;
    actions.exportLines = [this](const std::vector<LineFinished>& lines) { exportResults(lines); };
    actions.exportTable = [this](const QList<QStringList>& rows) {
        exportFile([&](const QString& path) { writeTableCsv(path, rows); });
    };
    actions.showHits = [this](const std::vector<HitsDialog::Line>& lines) { showHitsOf(lines); };
    // Only puts the lists and options back; the user still starts the run.
    actions.repeatRun = [this](const RunRecord& run) { takeRunsLists(run); };
    actions.openUrl = environment_.openUrl;
    auto* dialog = new HistoryDialog(this, environment_.settings.historyFile, std::move(actions));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
