// The command line over the site farm (bench/SiteFarm.h) side by side with one curl process
// fetching the same URLs. Each round runs, one after the other: curl, `sitekeys-cli --parallel 1`,
// `--parallel 8`, `--word-forms`, 10 keyword lines and 1,000 keyword lines (the farm's run has
// 100); each ratio is taken within a round and reported as the median over the rounds with its
// spread. Then one run at --parallel 1 and one at --parallel 8 are watched thread by thread (CPU
// time per thread name, read from /proc while they run), and the stages of a page are timed one
// by one in this process over the pages the run fetches.
#include "bench/BenchSupport.h"
#include "bench/SiteFarm.h"
#include "http/TSslContext.h"
#include "links/SiteLinks.h"
#include "scraper/PageFetch.h"
#include "scraper/SiteClient.h"
#include "scraper/match/HitContext.h"
#include "scraper/match/KeywordScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int Rounds = 15;

// CPU time of each thread of a process, by thread id, with the thread's name: the time it has
// run, from the scheduler's statistics (nanoseconds).
struct ThreadTimes {
    // Keyed by thread id, so a later sample replaces the earlier one. The counter only grows while
    // a thread lives, so the last sample is its total so far, and a thread that has ended keeps
    // the last value read.
    std::map<QString, std::pair<QByteArray, double>> threads;

    void sample(qint64 pid) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks + u'/' + tid + QStringLiteral("/comm"));
            QFile stat(tasks + u'/' + tid + QStringLiteral("/schedstat"));
            // A thread can end between the listing and the opening of its files; it is then
            // skipped and its earlier sample stays.
            if (!name.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            // The first field is the time spent on the CPU in nanoseconds; 250000000 becomes 0.25
            // s.
            const QList<QByteArray> fields = stat.readAll().split(' ');
            threads[tid] = {name.readAll().trimmed(), fields[0].toDouble() / 1e9};
        }
    }

    void print() const {
        std::map<QByteArray, std::pair<double, int>> byName;
        double total = 0;
        // Threads that share a name are added up and counted, so a pool of equally named workers
        // prints as one row.
        for (const auto& [tid, thread] : threads) {
            byName[thread.first].first += thread.second;
            ++byName[thread.first].second;
            total += thread.second;
        }
        for (const auto& [name, time] : byName)
            std::printf("    %-16s %3d thread(s) %6.0f ms\n", name.constData(), time.second,
                        time.first * 1e3);
        std::printf("    all threads              %6.0f ms\n", total * 1e3);
    }
};

struct CliRun {
    double seconds = 0;
    ThreadTimes threads;
};

// expectedExit: 2 for a run that is refused before it starts (no URL lines), which times the
// program's start.
CliRun cliRun(const QStringList& arguments, bool watchThreads = false, int expectedExit = 0) {
    CliRun run;
    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(SITEKEYS_CLI), QStringList{"-q", "--no-history"} + arguments);
    if (watchThreads) {
        cli.waitForStarted();
        const qint64 pid = cli.processId();
        while (!cli.waitForFinished(5))
            run.threads.sample(pid);
    } else {
        cli.waitForFinished(600000);
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (cli.exitCode() != expectedExit)
        std::printf("sitekeys-cli failed: %s\n", cli.readAllStandardError().constData());
    return run;
}

// One curl process fetching the URLs in order (bodies thrown away), as the command line does:
// the URLs come from a config file.
double curlSeconds(const QStringList& urls, const QString& folder) {
    // curl pairs outputs with URLs in order, so each URL needs an output line of its own; without
    // one, its body would go to standard output.
    QStringList config;
    for (const QString& url : urls)
        config << "url = \"" + url + "\"\noutput = \"/dev/null\"";
    const QString file = writeLines(folder + "/curl-urls.txt", config);
    // Started after the config file is written, so that only curl's own work is timed.
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", {"--silent", "--http1.1", "--config", file});
    curl.waitForFinished(600000);
    return double(clock.nsecsElapsed()) / 1e9;
}

// Collects one ratio per round. Printing sorts the values in place, which makes the first and last
// the ends of the spread but loses the order of the rounds.
struct Ratio {
    explicit Ratio(const char* what) : what(what) {}

    const char* what;
    std::vector<double> values;

    void print() {
        std::sort(values.begin(), values.end());
        std::printf("  %-36s median %.2f (spread %.2f-%.2f)\n", what, median(values),
                    values.front(), values.back());
    }
};

// Runs the work once per round and gives the median time of one run. The work has to bear
// repeating: the stages below overwrite their results by index instead of appending to them.
double millisecondsOf(const std::function<void()>& work) {
    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Each stage of a page timed alone over the pages a run fetches, per page.
void stages(const SiteFarm& farm, const QStringList& urls, double runSeconds, double startSeconds) {
    TSslContext tls;
    SiteClient client(
        tls, [] {}, {}, std::make_shared<SharedMatcher>(), [](TSslHttpCli&) {});
    std::vector<QByteArray> bodies;
    std::vector<QString> contentTypes;
    // Only the requests are timed; the bodies are copied aside, so that the client's buffer is
    // reused as in a run.
    std::vector<double> fetchTimes;
    for (int round = 0; round < Rounds; ++round) {
        bodies.clear();
        contentTypes.clear();
        qint64 nanoseconds = 0;
        for (const QString& url : urls) {
            QElapsedTimer clock;
            clock.start();
            client.body.resize(0);
            client.localhttp.URL = url;
            client.localhttp.Get();
            nanoseconds += clock.nsecsElapsed();
            bodies.emplace_back(client.body.constData(), client.body.size());
            contentTypes.push_back(client.localhttp.ContentType);
        }
        fetchTimes.push_back(double(nanoseconds) / 1e6);
    }
    const double fetching = median(fetchTimes);
    std::vector<QString> texts(bodies.size());
    const double decoding = millisecondsOf([&] {
        for (std::size_t i = 0; i < bodies.size(); ++i)
            texts[i] = decodePage(bodies[i], contentTypes[i]);
    });
    std::vector<std::vector<KeywordScan::Hit>> hits(texts.size());
    const double scanning = millisecondsOf([&] {
        for (std::size_t i = 0; i < texts.size(); ++i)
            hits[i] = client.scan.hits(farm.keywords, texts[i]);
    });
    const double wordsAround = millisecondsOf([&] {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            PageText page(texts[i]);
            for (const KeywordScan::Hit& hit : hits[i])
                (void)hitContext(page.markup(), hit.at, hit.length);
        }
    });
    const double links = millisecondsOf([&] {
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (urls[qsizetype(i)].endsWith(u'/')) {
                TStringList found;
                CollectSiteLinks(ExtractHost(urls[qsizetype(i)]), texts[i], found, {});
            }
    });
    const double pages = double(urls.size());
    const double rest =
        (runSeconds - startSeconds) * 1e3 - fetching - decoding - scanning - wordsAround - links;
    std::printf("stages per page (%d pages; the run at --parallel 1 less the program's start "
                "%.0f ms):\n",
                int(pages), startSeconds * 1e3);
    std::printf("  client %.0f µs, decoding %.0f, keyword scan %.0f, words around %.0f, links "
                "%.0f, the rest (hand-offs, output) %.0f\n",
                fetching * 1e3 / pages, decoding * 1e3 / pages, scanning * 1e3 / pages,
                wordsAround * 1e3 / pages, links * 1e3 / pages, rest * 1e3 / pages);
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir folder;
    const QString path = folder.path();
    SiteFarm farm;
    const QString urlFile = writeLines(path + "/urls.txt", farm.urls);
    const QString keys = writeLines(path + "/keys.txt", farm.keywords);
    const QString tenKeys = writeLines(path + "/keys10.txt", farm.keywords.first(10));
    QStringList thousand = farm.keywords;
    for (int k = int(thousand.size()); k < 1000; ++k)
        thousand << QStringLiteral("ключ %1 услуги").arg(k);
    const QString thousandKeys = writeLines(path + "/keys1000.txt", thousand);
    const QString noUrls = writeLines(path + "/none.txt", {});
    const QStringList plain{"-l", QString::number(SiteFarm::Limit), "--parallel", "1", urlFile};
    const QStringList eight{"-l", QString::number(SiteFarm::Limit), "--parallel", "8", urlFile};

    cliRun(QStringList{"-k", keys} + plain); // lists the URLs a run fetches
    const QStringList urls = farm.requested();
    if (qEnvironmentVariableIsSet("STAGES_ONLY")) {
        stages(farm, urls, cliRun(QStringList{"-k", keys} + plain).seconds,
               cliRun({"-k", keys, noUrls}, false, 2).seconds);
        return 0;
    }
    std::printf("farm: %d sites, %lld URLs fetched, 100 keyword lines\n", SiteFarm::Sites,
                static_cast<long long>(urls.size()));

    std::vector<double> curl, one, several, forms, ten, many, start;
    Ratio oneToCurl{"--parallel 1 / curl"}, eightToCurl{"--parallel 8 / curl"},
        eightToOne{"--parallel 8 / --parallel 1"}, formsToPlain{"--word-forms / plain"},
        manyToTen{"1,000 keyword lines / 10"};
    for (int round = 0; round < Rounds; ++round) {
        curl.push_back(curlSeconds(urls, path));
        one.push_back(cliRun(QStringList{"-k", keys} + plain).seconds);
        several.push_back(cliRun(QStringList{"-k", keys} + eight).seconds);
        forms.push_back(cliRun(QStringList{"-k", keys, "--word-forms"} + plain).seconds);
        ten.push_back(cliRun(QStringList{"-k", tenKeys} + plain).seconds);
        many.push_back(cliRun(QStringList{"-k", thousandKeys} + plain).seconds);
        start.push_back(cliRun({"-k", keys, noUrls}, false, 2).seconds);
        oneToCurl.values.push_back(one.back() / curl.back());
        eightToCurl.values.push_back(several.back() / curl.back());
        eightToOne.values.push_back(several.back() / one.back());
        formsToPlain.values.push_back(forms.back() / one.back());
        manyToTen.values.push_back(many.back() / ten.back());
        std::printf("round %d: curl %.3f s, --parallel 1 %.3f, --parallel 8 %.3f, word forms "
                    "%.3f, 10 keys %.3f, 1,000 keys %.3f, no URLs %.3f\n",
                    round + 1, curl.back(), one.back(), several.back(), forms.back(), ten.back(),
                    many.back(), start.back());
    }
    std::printf("medians: curl %.3f s, --parallel 1 %.3f, --parallel 8 %.3f, word forms %.3f, 10 "
                "keys %.3f, 1,000 keys %.3f, no URLs %.3f\n",
                median(curl), median(one), median(several), median(forms), median(ten),
                median(many), median(start));
    std::printf("ratios within a round:\n");
    for (Ratio* ratio : {&oneToCurl, &eightToCurl, &eightToOne, &formsToPlain, &manyToTen})
        ratio->print();

    for (const QStringList& arguments : {plain, eight}) {
        const CliRun run = cliRun(QStringList{"-k", keys} + arguments, true);
        std::printf("CPU per thread, --parallel %s (%.3f s):\n", arguments[3].toUtf8().constData(),
                    run.seconds);
        run.threads.print();
    }
    stages(farm, urls, median(one), median(start));
    return 0;
}
