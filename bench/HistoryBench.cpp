// The history of runs: what keeping it costs a run, how large it grows and how fast it is read.
// The command line scans the site farm (bench/SiteFarm.h), and 10,000 URL lines of one loopback
// site with 100 keyword lines (a page of about 4 KB per line, 10 keys found on each), each
// without and with the history, the two interleaved over the rounds; the figures are medians.
// Then a history of 1,000 runs and two runs of 10,000 lines with 10 hits each are written
// through the database and read back.
#include "bench/BenchSupport.h"
#include "bench/SiteFarm.h"
#include "history/HistoryDatabase.h"
#include "history/RunChanges.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// An odd count, so that median() returns a measured middle value: with 11 rounds, element 5 of the
// sorted times.
constexpr int Rounds = 11;

// Times the whole process from launch to exit, so the program's start-up is part of every figure.
// Standard output is discarded and standard error is kept for the failure message; a failed run is
// reported, but its time is still returned and counted.
double cliSeconds(const QStringList& arguments) {
    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(SITEKEYS_CLI), arguments);
    cli.waitForFinished(600000);
    if (cli.exitCode() != 0)
        std::printf("sitekeys-cli failed: %s\n", cli.readAllStandardError().constData());
    return double(clock.nsecsElapsed()) / 1e9;
}

// Runs without and with the history, interleaved; prints the medians and their ratio.
void compareWithHistory(const char* what, const QStringList& arguments, const QString& history) {
    // The three vectors run in step, one entry per round. Each ratio is taken within its own
    // round, so a slow spell of the machine cancels out: 1.0 s against 1.1 s and 2.0 s against 2.2
    // s both give 1.1.
    std::vector<double> without, with, ratio;
    for (int round = 0; round < Rounds; ++round) {
        without.push_back(cliSeconds(QStringList{"--no-history"} + arguments));
        // Every round gets the same history path, so a later round starts from whatever the
        // earlier ones left in that file.
        with.push_back(cliSeconds(QStringList{"--history", history} + arguments));
        ratio.push_back(with.back() / without.back());
    }
    // Sorted in place for the spread, which is read from the two ends; median() sorts a copy of
    // its own and does not need this.
    std::sort(ratio.begin(), ratio.end());
    std::printf("%s: without the history %.3f s, with it %.3f s; with / without median %.3f "
                "(spread %.3f-%.3f)\n",
                what, median(without), median(with), median(ratio), ratio.front(), ratio.back());
}

LineFinished lineWithHits(int index, int hits) {
    LineFinished line;
    line.index = index;
    line.line = QStringLiteral("https://site-%1.example/").arg(index);
    line.url = line.line;
    for (int k = 0; k < hits; ++k) {
        const QString key = QStringLiteral("ключевое слово %1").arg((index + k) % 100);
        line.found << key;
        line.hits.push_back(
            {key, line.url + QStringLiteral("catalog/page-%1.html").arg(k),
             QStringLiteral("…слова до ключа, около восьмидесяти видимых знаков с каждой стороны "
                            "[[%1]] и столько же слов после него, до границы слова…")
                 .arg(key)});
    }
    return line;
}

// The batch is opened before the run begins and committed after it ends, so the run's record and
// all its lines are written in one transaction. The returned id is what lines() later takes to
// read the run back.
qint64 writeRun(HistoryDatabase& history, int lines, int hits) {
    QStringList urls;
    for (int i = 0; i < lines; ++i)
        urls << QStringLiteral("https://site-%1.example/").arg(i);
    HistoryDatabase::Batch batch(history);
    const qint64 id = history.beginRun({0, "{}", urls, {"ключевое слово"}, "bench"});
    for (int i = 0; i < lines; ++i)
        history.addLine(id, lineWithHits(i, hits));
    history.endRun(id, {}, 1);
    batch.commit();
    return id;
}

void sizesAndReads(const QString& folder) {
    const QString sized = folder + "/size.sqlite";
    {
        // The inner block destroys the database object before the file's size is taken below, so
        // the file is not measured while still open here.
        HistoryDatabase history(sized);
        writeRun(history, 1000, 10);
    }
    std::printf("size: 1,000 URL lines with 10 hits each: %.2f MB\n",
                double(QFileInfo(sized).size()) / (1 << 20));

    {
        HistoryDatabase history(folder + "/each.sqlite");
        const qint64 id = history.beginRun({0, "{}", {}, {}, "bench"});
        std::vector<LineFinished> lines;
        // The lines are built before the clock starts, so only the database calls are timed.
        for (int i = 0; i < 10000; ++i)
            lines.push_back(lineWithHits(i, 10));
        QElapsedTimer clock;
        clock.start();
        // No batch is open here, so each addLine() pays for its own transaction; the second loop
        // writes the same lines to show what grouping saves.
        for (const LineFinished& line : lines)
            history.addLine(id, line);
        std::printf("writing a line with 10 hits in a transaction of its own: %.0f µs\n",
                    double(clock.nsecsElapsed()) / 1e3 / 10000);
        const qint64 batched = history.beginRun({0, "{}", {}, {}, "bench"});
        clock.restart();
        // The inner loop runs to from + 100 without checking the end, so the number of lines must
        // stay a multiple of 100. A fresh batch is made and committed for each group, 100 commits
        // for the 10,000 lines.
        for (std::size_t from = 0; from < lines.size(); from += 100) {
            HistoryDatabase::Batch batch(history);
            for (std::size_t i = from; i < from + 100; ++i)
                history.addLine(batched, lines[i]);
            batch.commit();
        }
        std::printf("writing a line with 10 hits, 100 lines a transaction: %.0f µs\n",
                    double(clock.nsecsElapsed()) / 1e3 / 10000);
    }

    const QString many = folder + "/many.sqlite";
    HistoryDatabase history(many);
    for (int run = 0; run < 1000; ++run)
        writeRun(history, 10, 2);
    std::vector<double> listing;
    // The listing has to be timed before the two large runs are added below: they go into the same
    // database and would raise the count to 1,002.
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const std::size_t count = history.runs().size();
        listing.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (count != 1000)
            std::printf("listed %zu runs\n", count);
    }
    std::printf("listing 1,000 runs: %.1f ms\n", median(listing));

    // Both runs hold identical lines, so the comparison is timed on results that did not change.
    const qint64 before = writeRun(history, 10000, 10);
    const qint64 now = writeRun(history, 10000, 10);
    std::vector<double> comparing;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // Reading both runs back from the database is inside the timed part, along with the
        // comparison itself.
        const std::vector<LineChange> changes =
            compareRuns(history.lines(before), history.lines(now));
        comparing.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (changes.size() != 10000)
            std::printf("compared %zu lines\n", changes.size());
    }
    std::printf("comparing two runs of 10,000 lines with 10 hits each: %.0f ms\n",
                median(comparing));
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.path();
    // Skips every command line run, and returns before the farm is built, when just the database
    // figures are wanted.
    if (qEnvironmentVariableIsSet("SIZES_ONLY")) {
        sizesAndReads(path);
        return 0;
    }

    // A csv run without the history reads no words around the hits, which the history keeps:
    // the jsonl runs, which read them either way, tell what the writing alone costs.
    SiteFarm farm;
    const QStringList farmRun{"-q",
                              "-l",
                              QString::number(SiteFarm::Limit),
                              "-k",
                              writeLines(path + "/farm-keys.txt", farm.keywords),
                              writeLines(path + "/farm-urls.txt", farm.urls)};
    // Each comparison has a history file of its own, so the runs kept by one do not weigh on the
    // times of the next.
    compareWithHistory("site farm, page limit 10", farmRun, path + "/farm.sqlite");
    compareWithHistory("the same, jsonl", QStringList{"-f", "jsonl"} + farmRun,
                       path + "/farm-jsonl.sqlite");

    QByteArray page = "<html><body>";
    // Takes keywords 0, 10, 20 and so on to 90, spread over the whole list, which must therefore
    // hold at least 91.
    for (int k = 0; k < 10; ++k)
        page += "<p>" + farm.keywords[k * 10].toUtf8() + " и другие слова вокруг</p>";
    // The size is counted in UTF-8 bytes, not characters; filling stops at the first paragraph
    // that reaches 4,096, so the page ends up slightly larger.
    while (page.size() < 4096)
        page += "<p>текст страницы без ключевых слов, только обычные слова</p>";
    page += "</body></html>";
    // The server is built while ServersApart is in scope, so threads it starts then inherit the
    // servers' processors; leaving the lambda gives this thread its own back. The handler holds
    // page by reference, so page must outlive the server and stay unchanged while it serves.
    const auto site = [&page] {
        const ServersApart apart;
        return std::make_unique<LoopbackServer>(
            [&page](const RecordedRequest&) { return ScriptedResponse::ok(page); });
    }();
    // The addresses all differ, but the server answers each with the same page, so every line
    // costs the same work.
    QStringList urls;
    for (int i = 0; i < 10000; ++i)
        urls << site->origin() + QStringLiteral("/page%1.html").arg(i);
    const QStringList linesRun{"-q",
                               "-l",
                               "1",
                               "-k",
                               writeLines(path + "/keys.txt", farm.keywords),
                               writeLines(path + "/urls.txt", urls)};
    compareWithHistory("10,000 URL lines, 100 keyword lines", linesRun, path + "/lines.sqlite");
    compareWithHistory("the same, jsonl", QStringList{"-f", "jsonl"} + linesRun,
                       path + "/lines-jsonl.sqlite");

    sizesAndReads(path);
    return 0;
}
