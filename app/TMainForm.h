#pragma once

#include "app/AnchoredGeometry.h"
#include "app/HitsDialog.h"
#include "app/KeptLists.h"
#include "app/ResultsTableDialog.h"
#include "report/RunOutputs.h"
#include "report/RunStatus.h"
#include "run/ProgramSettings.h"
#include "run/RunFrontEnd.h"
#include "scraper/TScraper.h"

#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class HistoryRecorder;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QShortcut;
class QTimer;
class QProgressBar;
class QPushButton;
class QSpinBox;
class LinesEdit;
class ListsBorder;
class PaintThrottle;

// The title of the window and of the application on the taskbar.
inline constexpr QStringView ApplicationTitle = u"Поисковик ключевых слов по списку сайтов";

// What the window takes from the desktop around it; tests give their own.
struct MainFormEnvironment {
    QString programFolder;    // the executable's folder, ending with "/"
    bool tlsAvailable = true; // the TLS support that https requests need
    // What runs take: the files folder (log files, exports, the marker file), TLS, sites at once.
    ProgramSettings settings;
    std::function<void(const QString& caption, const QString& text)> showWarning;
    std::function<void(const QString& text)> showError;
    std::function<void()> endProgram;    // after a failed start-up check, exit status 0
    std::function<void()> endProcessNow; // the window closes during a run
    std::function<void(const QString& path)> openDocument;
    std::function<void(const QUrl& url)> openUrl; // in the browser
    // Keeps the window's scan choices (sites at once, word forms) in the settings file.
    std::function<void(const ProgramSettings& settings)> saveScanChoices;
    // The size the hits dialog was last closed at (invalid: its own), and where it is kept.
    QSize hitsDialogSize;
    std::function<void(const QSize& size)> saveHitsDialogSize;
    // The lists and page limit the window held when it was last closed (none: the samples), and
    // where they are kept when it closes.
    std::optional<KeptLists> keptLists;
    std::function<void(const KeptLists& lists)> saveLists;
    // The file the user picks for a list to be read from or written to; empty: none.
    std::function<QString(const QString& caption)> fileToOpen;
    std::function<QString(const QString& caption)> fileToSave;

    // The environment of the real desktop.
    [[nodiscard]] static MainFormEnvironment desktop();
};

// The program's one window: the URL and keyword lists, the page limit, the run buttons, the
// results, the log and the progress bar. It keeps the results of the last run, starts at most one
// run at a time, serves the run its input and draws the run's events on the UI thread. Closing it
// during a run ends the process at once.
class TMainForm : public QWidget, public RunFrontEnd, private LogLines {
public:
    explicit TMainForm(MainFormEnvironment environment);
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;
    ~TMainForm() override;

    LinesEdit* UrlsMemo;
    LinesEdit* KeysMemo;
    LinesEdit* ResultsMemo;
    LinesEdit* LogsMemo;
    QSpinBox* ScanPagesLimitEdit;
    QCheckBox* WordFormsCheck;   // «Учитывать словоформы»: match/wordForms
    QSpinBox* ParallelSitesEdit; // «Сайтов одновременно»: scan/parallelSites
    QPushButton* StartButton;
    QPushButton* PauseButton;
    QPushButton* StopButton;
    QCheckBox* visibleTextCheck;  // «Только видимый текст»: match/visibleText
    QCheckBox* keyOperatorsCheck; // «Операторы в ключах»: match/operators
    // Under the keyword box, in red: the first keyword line that cannot be read with operators.
    QLabel* keysProblemLabel;
    QComboBox* javaScriptCombo; // «JavaScript:» never / auto / always: render/javaScript
    QPushButton* ExcelButton;
    QPushButton* historyButton; // «История…»: the kept runs
    QPushButton* tableButton;   // «Таблица…»: the results as a table
    // Between the lists and the results box: dragged, it widens the one and narrows the other.
    ListsBorder* listsBorder;
    QProgressBar* ProgressBar;
    // Under the log: «N из M строк · с ключами K · ошибок E · прошло … · осталось …», then how the
    // run ended.
    QLabel* statusLine;
    // «Где найдены ключи…» for the results line under the cursor: in the results box's context
    // menu and on Ctrl+Enter there.
    QAction* HitsAction;

    // The results of the last run, one value per URL line, and the design's three result lists
    // read from them: the lines as typed, the URLs fetched, the keys found.
    [[nodiscard]] const std::vector<LineFinished>& lineResults() const { return lines_; }
    [[nodiscard]] QStringList Data_OrigUrl() const;
    [[nodiscard]] QStringList Data_UrlParsed() const;
    [[nodiscard]] QStringList Data_ICQ() const;

    // The current run, or none.
    QPointer<TScraper> Scraper;

    void StartButtonClick();
    void PauseButtonClick();
    void StopButtonClick();
    void ExcelButtonClick();
    void openHistory();
    void openResultsTable();
    [[nodiscard]] QString choicesInWords() const;
    // Opens the table of where the keys of the given results lines (from 0) were found in the last
    // run.
    void showHits(const std::vector<int>& lines);
    // Opens the table of where the keys of these lines were found.
    void showHitsOf(const std::vector<HitsDialog::Line>& lines);
    // Writes these results into a new spreadsheet file in the files folder and opens it.
    void exportResults(const std::vector<LineFinished>& lines);
    // A file for a spreadsheet, written by write to its path in the files folder, then opened.
    void exportFile(const std::function<void(const QString& path)>& write);

    // What a run reads and reports.
    QObject* uiContext() override { return this; }
    int urlLineCount() override;
    QString urlLine(int i) override;
    QStringList keywordLines() override;
    int pageLimit() override;
    void handle(const RunEvent& event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Placement {
        QWidget* widget;
        QRect designed;
        Anchors anchors;
    };

    void FormShow();
    void createLists();
    void createScanChoices();
    void createRunButtons();
    void createLogAndProgress();
    void setUpKeyboard();
    // A text box named name with its label above it, and a push button.
    LinesEdit* addLinesEdit(const QString& name, const QString& label, QPoint labelAt,
                            QRect designed, Anchors anchors);
    QPushButton* addButton(const QString& name, const QString& text, QRect designed,
                           Anchors anchors, int pointSize = 0);
    // maxWidth, when given, is the room the label's text must fit into.
    QLabel* addLabel(const QString& text, QPoint at, Anchors anchors, int maxWidth = 0);
    void createKeyOperatorChoice();
    void alignResultsWithUrls();
    void dragListsBorder(int movedBy);
    [[nodiscard]] int widestListsWidening() const;
    // Where a placed control lies in the window as it is: anchored, then moved by the border.
    [[nodiscard]] QRect geometryOf(const Placement& placement) const;
    // «Открыть файл…» and «Сохранить в файл…» in the list's context menu, and a text file dropped
    // on it, which replaces the list.
    void offerListFiles(LinesEdit* list, const QString& name);
    void openListFile(LinesEdit* list, const QString& path);
    void keepLists();
    void takeRunsLists(const RunRecord& run);
    void showRunStatus();
    void showKeysProblem();
    void place(QWidget* widget, QRect designed, Anchors anchors);
    void appendStampedLog(const QString& text);
    void setUpHitsAction();
    [[nodiscard]] std::vector<int> hitsActionLines() const;
    void clearLog() override;
    void appendLog(const QString& line) override;
    QStringList logLines() override;
    void setRunButtonsEnabled(bool enabled);
    void runEnded();
    // Where the run about to start is kept, unless the settings say nowhere.
    [[nodiscard]] std::unique_ptr<HistoryRecorder> historyForRun();

    MainFormEnvironment environment_;
    std::vector<LineFinished> lines_;
    int contextMenuLine_ = -1; // the line a context menu was opened on
    RunOutputs outputs_;       // the log and the history of the current run
    RunProgress runProgress_;
    RunStatus runStatus_;
    RunDescription lastRun_; // of the run the results are from, for a workbook
    QPointer<ResultsTableDialog> resultsTable_;
    QTimer* statusTimer_;     // the figures' clock while a run is busy
    QShortcut* stopShortcut_; // Esc, while a run is busy
    PaintThrottle* paintThrottle_ = nullptr;
    std::vector<Placement> placements_;
    int listsWidened_ = 0; // by the border, in pixels
    QLabel* resultsCaption_ = nullptr;
    bool shown_ = false;
};
