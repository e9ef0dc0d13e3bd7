// One scan of the site farm (bench/SiteFarm.h), side by side with one curl process and a bare
// libcurl loop fetching the same URLs. Each round fetches with the curl program, then with the
// libcurl loop, then runs the scan through the recording window, then through the real window
// (offscreen); the figures are the medians over the rounds.
#include "app/LinesEdit.h"
#include "app/TMainForm.h"
#include "bench/BenchSupport.h"
#include "bench/SiteFarm.h"
#include "bench/WindowRun.h"
#include "links/SiteLinks.h"
#include "scraper/PageFetch.h"
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"
#include "text/CodePage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Odd, so the median is a measured value, the fifth of nine in order.
constexpr int Rounds = 9;

// The write callback of libcurl. It must return the full number of bytes it was given; a smaller
// number makes libcurl abort the transfer.
size_t keepBody(char* data, size_t size, size_t count, void* body) {
    static_cast<QByteArray*>(body)->append(data, qsizetype(size * count));
    return size * count;
}

// One handle serves all URLs, so libcurl can reuse its connections as it goes. Setting the handle
// up and closing it are part of the time.
double curlSeconds(const QStringList& urls) {
    QElapsedTimer clock;
    clock.start();
    CURL* curl = curl_easy_init();
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    for (const QString& url : urls) {
        // The callback appends, so without this the pages would pile up in one buffer.
        body.clear();
        // The temporary string may go at the end of the statement, since libcurl keeps its own
        // copy of the URL.
        curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_perform(curl);
    }
    curl_easy_cleanup(curl);
    return double(clock.nsecsElapsed()) / 1e9;
}

// One curl process fetching the URLs in order (bodies thrown away), as the program's own
// command line would: the URLs come from a config file.
double curlProgramSeconds(const QStringList& urls, const QString& folder) {
    // The name is simply joined on, so the folder has to end in a slash, as the callers see to.
    QFile config(folder + "curl-urls.txt");
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    for (const QString& url : urls)
        config.write("url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n");
    // Closing writes out what is still buffered before curl reads the file.
    config.close();
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", {"--silent", "--http1.1", "--config", config.fileName()});
    curl.waitForFinished(600000);
    return double(clock.nsecsElapsed()) / 1e9;
}

// Uses a new window for each run and fills it before the timed part begins.
double recordingWindowSeconds(const SiteFarm& farm, const QString& folder,
                              const QStringList& keywords) {
    RecordingWindow window;
    window.urls = farm.urls;
    window.keywords = keywords;
    window.limit = SiteFarm::Limit;
    ProgramSettings settings;
    settings.filesFolder = folder;
    return secondsOfRun(window, settings);
}

double realWindowSeconds(const SiteFarm& farm, const QString& folder) {
    MainFormEnvironment environment = MainFormEnvironment::desktop();
    environment.programFolder = folder;
    environment.settings.filesFolder = folder;
    environment.saveScanChoices = nullptr; // the user's settings file is not the benchmark's
    TMainForm form(environment);
    form.show();
    form.UrlsMemo->setPlainText(farm.urls.join(u'\n'));
    form.KeysMemo->setPlainText(farm.keywords.join(u'\n'));
    form.ScanPagesLimitEdit->setValue(SiteFarm::Limit);
    return secondsOfWindowRun(form);
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    SiteFarm farm;
    recordingWindowSeconds(farm, folder.path() + "/",
                           farm.keywords); // lists the URLs a run fetches
    const QStringList urls = farm.requested();
    qint64 bytes = 0;
    for (const auto& site : farm.pages)
        for (const auto& [path, body] : site)
            bytes += body.size();
    std::printf("farm: %d sites, %lld URLs fetched, %.1f MB served in all\n", SiteFarm::Sites,
                static_cast<long long>(urls.size()), double(bytes) / (1 << 20));

    std::vector<double> program, curl, core, window, programRatio, coreRatio, windowRatio;
    for (int round = 0; round < Rounds; ++round) {
        program.push_back(curlProgramSeconds(urls, folder.path() + "/"));
        curl.push_back(curlSeconds(urls));
        core.push_back(recordingWindowSeconds(farm, folder.path() + "/", farm.keywords));
        window.push_back(realWindowSeconds(farm, folder.path() + "/"));
        programRatio.push_back(core.back() / program.back());
        coreRatio.push_back(core.back() / curl.back());
        windowRatio.push_back(window.back() / core.back());
        std::printf(
            "round %d: curl program %.3f s, libcurl loop %.3f s, core %.3f s, window %.3f s\n",
            round + 1, program.back(), curl.back(), core.back(), window.back());
    }
    std::printf("median: curl program %.3f s, libcurl loop %.3f s, core (recording window) %.3f s, "
                "real window %.3f s\n",
                median(program), median(curl), median(core), median(window));
    std::printf("median ratios: core / curl program %.2f, core / libcurl loop %.2f, "
                "real window / core %.2f\n",
                median(programRatio), median(coreRatio), median(windowRatio));

    // The matcher is built once per run: 10,000 keyword lines cost little more than 100.
    QStringList manyKeywords = farm.keywords;
    for (int k = manyKeywords.size(); k < 10000; ++k)
        manyKeywords << QStringLiteral("ключ %1 услуги").arg(k);
    std::vector<double> many;
    for (int round = 0; round < Rounds; ++round)
        many.push_back(recordingWindowSeconds(farm, folder.path() + "/", manyKeywords));
    std::printf("core with 10,000 keyword lines: %.3f s, %.2f x the run with 100\n", median(many),
                median(many) / median(core));

    // Link collection on the start pages alone, per MB of start page.
    std::vector<QString> startPages;
    qint64 startBytes = 0;
    for (const auto& site : farm.pages) {
        startPages.push_back(decodePage(site.at("/"), "text/html"));
        startBytes += site.at("/").size();
    }
    std::vector<double> collecting;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (std::size_t s = 0; s < startPages.size(); ++s) {
            TStringList links;
            CollectSiteLinks(ExtractHost(farm.urls[qsizetype(s)]), startPages[s], links, {});
        }
        collecting.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("link collection on the start pages: %.1f ms per MB\n",
                median(collecting) / (double(startBytes) / (1 << 20)));
    curl_global_cleanup();
    return 0;
}
