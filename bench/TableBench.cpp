// The window's results table and the workbook. A run of the real window (offscreen) over 10,000
// URL lines of one loopback site at 8 sites at once, with «Таблица…» open and closed, interleaved
// rounds; narrowing a table of 10,000 rows by a typed text; writing a workbook of 10,000 lines
// and 50,000 hit rows, its time and size.
#include "app/LinesEdit.h"
#include "app/ResultsTable.h"
#include "app/TMainForm.h"
#include "bench/BenchSupport.h"
#include "bench/WindowRun.h"
#include "report/XlsxExport.h"
#include "support/LoopbackServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int Lines = 10000;
constexpr int Rounds = 3;

// Builds a new window for each measurement, so no state of an earlier form carries over. Only the
// run itself is timed: filling the lists and opening the table happen before secondsOfWindowRun
// starts its clock.
double windowRunSeconds(const QStringList& urls, const QString& folder, bool tableOpen) {
    MainFormEnvironment environment = MainFormEnvironment::desktop();
    environment.programFolder = folder;
    environment.settings.filesFolder = folder;
    environment.settings.parallelSites = 8;
    environment.settings.keepHistory = false;
    environment.saveScanChoices = nullptr; // the user's settings file is not the benchmark's
    environment.saveLists = nullptr;
    TMainForm form(environment);
    form.show();
    form.UrlsMemo->setPlainText(urls.join(u'\n'));
    form.KeysMemo->setPlainText(QStringLiteral("alpha\nbeta"));
    form.ScanPagesLimitEdit->setValue(1);
    // Opened before the start, so the table is there for the whole run and not just for a part of
    // it.
    if (tableOpen)
        form.tableButton->click();
    return secondsOfWindowRun(form);
}

std::vector<LineFinished> lines(int hitsPerLine) {
    std::vector<LineFinished> made;
    for (int i = 0; i < Lines; ++i) {
        LineFinished line;
        line.index = i;
        line.line = QStringLiteral("http://site%1.test/").arg(i);
        line.url = line.line;
        line.pages = 5;
        // One line in twenty fails and gets no hits: 7, 27, 47 and so on, 500 of the 10000. The
        // other 9500 carry hitsPerLine hits each.
        if (i % 20 == 7)
            line.failure = QStringLiteral("HTTP 404 Not Found");
        else
            for (int k = 0; k < hitsPerLine; ++k) {
                const QString key = QStringLiteral("ключ %1").arg(k);
                line.found << key;
                line.hits.push_back({key, line.url + QStringLiteral("page%1.html").arg(k),
                                     QStringLiteral("слова перед ключом [[") + key +
                                         QStringLiteral("]] и слова после него на странице")});
            }
        made.push_back(line);
    }
    return made;
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // the next line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // One folder serves every run and the workbook; it is deleted with its contents when main
    // returns.
    QTemporaryDir folder;
    std::unique_ptr<LoopbackServer> site;
    {
        // The block ends the life of this object as soon as the server is built, before the first
        // run begins.
        const ServersApart apart;
        // Targets ending in 7 get a page with neither keyword, which is 1000 of the 10000 URLs;
        // the rest contain both.
        site = std::make_unique<LoopbackServer>([](const RecordedRequest& request) {
            return ScriptedResponse::ok(request.target.endsWith("7") ? "<p>nothing</p>"
                                                                     : "<p>alpha beta</p>");
        });
    }
    QStringList urls;
    for (int i = 0; i < Lines; ++i)
        urls << site->origin() + QStringLiteral("/page?%1").arg(i);

    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        // Each ratio compares two runs of the same round, made one right after the other, so a
        // machine that slows down between rounds distorts it less than a comparison of separate
        // series would.
        const double closed = windowRunSeconds(urls, folder.path() + "/", false);
        const double open = windowRunSeconds(urls, folder.path() + "/", true);
        ratios.push_back(open / closed);
        std::printf("round %d: table closed %.2f s, open %.2f s\n", round + 1, closed, open);
    }
    std::printf("a run of %d lines at 8 sites at once, the table open / closed: %.3f\n", Lines,
                median(ratios));

    ResultsTable table(nullptr);
    table.setLines(lines(5));
    table.show();
    std::vector<double> narrowing;
    for (const QString& typed :
         {QStringLiteral("site77"), QStringLiteral("404"), QStringLiteral("ключ 3"), QString()}) {
        QElapsedTimer clock;
        clock.start();
        table.filter->setText(typed);
        // Handles the events that the new text has queued, such as repaints, while the clock still
        // runs; without this they would be left out of the time.
        QApplication::processEvents();
        narrowing.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("narrowing a table of %d rows by a typed text: median %.1f ms, at most %.1f ms\n",
                Lines, median(narrowing), *std::max_element(narrowing.begin(), narrowing.end()));

    // The lines are made before the clock starts, so the time covers the writing alone.
    const std::vector<LineFinished> book = lines(5);
    const QString path = folder.filePath("results.xlsx");
    QElapsedTimer clock;
    clock.start();
    writeResultsXlsx(path, book, {0, 0, QStringLiteral("завершён"), {}, {"ключ"}});
    // The failed lines have no hits, so the count is 10000 * 19 / 20 * 5 = 47500. Multiplying by
    // 19 before dividing by 20 keeps the integer arithmetic exact.
    std::printf("a workbook of %d lines and %d hit rows: %.2f s, %.1f MB\n", Lines,
                Lines * 19 / 20 * 5, double(clock.nsecsElapsed()) / 1e9,
                double(QFileInfo(path).size()) / 1e6);
    return 0;
}
