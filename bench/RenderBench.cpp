// Pages as a browser shows them.
// 1. What the shell test costs where nothing is to be rendered: the site farm (bench/SiteFarm.h)
//    with an analytics script in every page's head, run with JavaScript never and auto,
//    interleaved; then the same with visible text only against the plain search.
// 2. Rendered pages per second: a farm of 8 script-filled sites (shells whose scripts write the
//    text and the links), the default page limit, read with JavaScript always at 1 and 8 sites at
//    once in the run's one browser, against one chromium-headless-shell --dump-dom process per
//    page, interleaved.
// 3. The browser's peak memory at 8 sites at once: its processes' RSS and PSS summed, sampled
//    every 20 ms.
#include "bench/BenchSupport.h"
#include "bench/SiteFarm.h"
#include "render/Browser.h"
#include "run/ScanLimits.h"
#include "scraper/PageFetch.h"
#include "scraper/match/ScriptShell.h"
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int FarmRounds = 9;
constexpr int RenderRounds = 5;
constexpr int ShellSites = 8;
constexpr int ShellLimit = PageLimit.byDefault;

double farmSeconds(const SiteFarm& farm, const QString& folder, JavaScript javaScript,
                   bool visibleText) {
    RecordingWindow window;
    window.urls = farm.urls;
    window.keywords = farm.keywords;
    window.limit = SiteFarm::Limit;
    ProgramSettings settings;
    settings.filesFolder = folder;
    settings.javaScript = javaScript;
    settings.visibleText = visibleText;
    return secondsOfRun(window, settings);
}

// A shop's page as a script-filled site sends it: the text and the links to the further pages
// are written by its script once the document is read.
QByteArray shellPage(int site, int page) {
    QByteArray paragraphs;
    for (int p = 0; p < 30; ++p)
        paragraphs += "'<p>Товар " + QByteArray::number(site * 100 + page * 10 + p) +
                      ": доставка по городу, гарантия и скидки постоянным покупателям.</p>',";
    QByteArray links = "''";
    for (int further = 1; page == 0 && further < ShellLimit; ++further)
        links += "+'<a href=\"/" + QByteArray::number(further) + ".html\">Раздел</a>'";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Магазин</title><script>"
           "addEventListener('DOMContentLoaded', () => { document.getElementById('root')"
           ".innerHTML = [" +
           paragraphs + links +
           "].join(''); });</script></head><body><div id=\"root\"></div><noscript>Включите "
           "JavaScript</noscript></body></html>";
}

struct ShellFarm {
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    QStringList urls;     // the start pages
    QStringList pageUrls; // every page a run reads

    ShellFarm() {
        const ServersApart apart;
        for (int s = 0; s < ShellSites; ++s) {
            servers.push_back(std::make_unique<LoopbackServer>([s](const RecordedRequest& r) {
                const int page = r.target == "/" ? 0 : r.target.mid(1, 1).toInt();
                return ScriptedResponse::ok(shellPage(s, page), "text/html; charset=utf-8");
            }));
            const QString origin = servers.back()->origin();
            urls << origin + "/";
            pageUrls << origin + "/";
            for (int further = 1; further < ShellLimit; ++further)
                pageUrls << origin + QStringLiteral("/%1.html").arg(further);
        }
    }
};

double renderedRunSeconds(const ShellFarm& farm, const QString& folder, int parallel) {
    RecordingWindow window;
    window.urls = farm.urls;
    window.keywords = {"доставка по городу", "гарантия", "нет такого"};
    window.limit = ShellLimit;
    ProgramSettings settings;
    settings.filesFolder = folder;
    settings.javaScript = JavaScript::Always;
    settings.parallelSites = parallel;
    const double seconds = secondsOfRun(window, settings);
    if (window.results != QStringList(ShellSites, "доставка по городу,гарантия"))
        std::printf("unexpected results: %s\n", qPrintable(window.results.join(u'|')));
    return seconds;
}

// The naive way: a browser started for every page, printing its DOM after the load.
double dumpDomSeconds(const QStringList& urls, const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    for (const QString& url : urls) {
        QStringList arguments{"--headless", "--disable-gpu", "--user-data-dir=" + folder + "naive",
                              "--dump-dom", url};
        if (::geteuid() == 0)
            arguments.prepend("--no-sandbox");
        QProcess browser;
        browser.start(QString::fromLatin1(Browser::Program), arguments);
        browser.waitForFinished(60000);
        if (!browser.readAllStandardOutput().contains("доставка по городу"))
            std::printf("--dump-dom missed the text of %s\n", qPrintable(url));
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// The summed RSS and PSS of the processes whose command line names the folder, in KB.
std::pair<qint64, qint64> browserMemoryKb(const QByteArray& folder) {
    qint64 rss = 0;
    qint64 pss = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(folder))
            continue;
        QFile rollup("/proc/" + pid + "/smaps_rollup");
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "Rss:")
                rss += fields[1].toLongLong();
            else if (fields.size() >= 2 && fields[0] == "Pss:")
                pss += fields[1].toLongLong();
        }
    }
    return {rss, pss};
}

void shellTestCost(const QString& folder) {
    SiteFarm farm;
    // Every page carries a counter's script, as most server-built pages do.
    for (auto& site : farm.pages)
        for (auto& [path, body] : site)
            body.replace("</head>", "<script async src=\"/counter.js\"></script><script>window."
                                    "dataLayer = window.dataLayer || []; dataLayer.push({event: "
                                    "'view'});</script></head>");
    std::vector<double> never, automatic, plain, visible, autoRatio, visibleRatio;
    for (int round = 0; round < FarmRounds; ++round) {
        never.push_back(farmSeconds(farm, folder, JavaScript::Never, false));
        automatic.push_back(farmSeconds(farm, folder, JavaScript::Auto, false));
        plain.push_back(farmSeconds(farm, folder, JavaScript::Never, false));
        visible.push_back(farmSeconds(farm, folder, JavaScript::Never, true));
        autoRatio.push_back(automatic.back() / never.back());
        visibleRatio.push_back(visible.back() / plain.back());
        std::printf("round %d: never %.3f s, auto %.3f s; plain %.3f s, visible text %.3f s\n",
                    round + 1, never.back(), automatic.back(), plain.back(), visible.back());
    }
    const auto [lowest, highest] = std::minmax_element(autoRatio.begin(), autoRatio.end());
    std::printf("farm with a script on every page (none rendered): auto / never %.3f (%.3f-%.3f), "
                "visible text / plain %.3f\n",
                median(autoRatio), *lowest, *highest, median(visibleRatio));

    // The shell test alone over every page a run reads, against the run without it.
    std::vector<QString> decoded;
    for (const auto& site : farm.pages)
        for (const auto& [path, body] : site)
            decoded.push_back(decodePage(body, "text/html"));
    std::vector<double> testing;
    for (int round = 0; round < FarmRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        int shells = 0;
        for (const QString& page : decoded)
            shells += looksScriptFilled(page) ? 1 : 0;
        testing.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (shells != 0)
            std::printf("%d farm pages taken for shells\n", shells);
    }
    std::printf("the shell test over the farm's %d pages: %.1f ms, %.2f %% of a run with never\n",
                int(decoded.size()), median(testing) * 1000, 100 * median(testing) / median(never));
}

void renderingRate(const QString& folder) {
    ShellFarm farm;
    const QByteArray profiles = QDir::tempPath().toLocal8Bit();
    const auto pages = double(farm.pageUrls.size());
    std::vector<double> naive, one, eight, oneRatio, eightRatio;
    qint64 peakRss = 0;
    qint64 peakPss = 0;
    for (int round = 0; round < RenderRounds; ++round) {
        naive.push_back(dumpDomSeconds(farm.pageUrls, folder));
        one.push_back(renderedRunSeconds(farm, folder, 1));
        std::atomic<bool> sampling = true;
        std::thread sampler([&] {
            while (sampling) {
                const auto [rss, pss] = browserMemoryKb(profiles);
                peakRss = std::max(peakRss, rss);
                peakPss = std::max(peakPss, pss);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        eight.push_back(renderedRunSeconds(farm, folder, 8));
        sampling = false;
        sampler.join();
        oneRatio.push_back(naive.back() / one.back());
        eightRatio.push_back(naive.back() / eight.back());
        std::printf("round %d: --dump-dom per page %.2f pages/s, one browser at 1 site %.2f "
                    "pages/s, at 8 sites %.2f pages/s\n",
                    round + 1, pages / naive.back(), pages / one.back(), pages / eight.back());
    }
    std::printf("%d script-filled pages: one browser per run is %.1f x (1 site) and %.1f x "
                "(8 sites at once) as fast as --dump-dom per page (%.2f pages/s)\n",
                int(pages), median(oneRatio), median(eightRatio), pages / median(naive));
    std::printf("browser at 8 sites at once: peak %.0f MB RSS summed over its processes, %.0f MB "
                "PSS\n",
                double(peakRss) / 1024, double(peakPss) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // The browser's profiles go here, so that its processes can be told from any other browser's.
    QDir(folder.path()).mkdir("tmp");
    qputenv("TMPDIR", (folder.path() + "/tmp").toLocal8Bit());
    shellTestCost(folder.path() + "/");
    renderingRate(folder.path() + "/");
    return 0;
}
