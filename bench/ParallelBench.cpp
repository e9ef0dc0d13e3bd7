// Several sites at once. A farm of 40 sites that answer every request after 50 ms, page limit 5
// (200 requests), run with 1, 4, 8 and 16 sites at once; and a farm of 40 sites with 1 MB pages
// answering at once, run with 1 and 2. Rounds interleave the settings; the figures are medians.
#include "bench/BenchSupport.h"
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Sites = 40;
// With three rounds the median is the middle run, so one slow outlier does not move a figure.
constexpr int Rounds = 3;

struct Farm {
    QByteArray startPage;
    QByteArray page;
    int delayMs;
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    QStringList urls;

    // The handlers keep a pointer to this Farm and read its pages on each request, so it must stay
    // at one address while its servers live. The filler grows by whole 38-byte paragraphs: for
    // 2000 bytes it stops at 53 of them, 2014 bytes.
    Farm(int pageBytes, int delayMs) : delayMs(delayMs) {
        QByteArray filler;
        while (filler.size() < pageBytes)
            filler += "<p>alpha beta gamma delta epsilon</p>\n";
        // Four links plus the start page make the five pages that the limit in runSeconds allows.
        startPage = "<a href=\"/1.html\">1</a><a href=\"/2.html\">2</a><a href=\"/3.html\">3</a>"
                    "<a href=\"/4.html\">4</a>" +
                    filler;
        page = filler;
        const ServersApart apart;
        for (int s = 0; s < Sites; ++s) {
            servers.push_back(std::make_unique<LoopbackServer>([this](const RecordedRequest& r) {
                ScriptedResponse answer = ScriptedResponse::ok(r.target == "/" ? startPage : page);
                // Without this-> the name would mean the constructor's parameter, which the lambda
                // does not capture.
                answer.delayMs = this->delayMs;
                return answer;
            }));
            urls << servers.back()->origin() + "/";
        }
    }
};

// Each run gets a folder and window of its own, so neither carries anything over from the run
// before. Every paragraph holds "gamma" and no page holds "zeta".
double runSeconds(const Farm& farm, int parallel) {
    QTemporaryDir folder;
    RecordingWindow window;
    window.urls = farm.urls;
    window.keywords = {"gamma", "zeta"};
    window.limit = 5;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    settings.parallelSites = parallel;
    return secondsOfRun(window, settings);
}

// The first setting is the base of every ratio, so the list has to begin with 1. With medians of 8
// s for it and 2 s for another, that other line shows 4.00 x.
void compare(const char* title, const Farm& farm, const std::vector<int>& settings) {
    std::vector<std::vector<double>> seconds(settings.size());
    for (int round = 0; round < Rounds; ++round)
        for (std::size_t k = 0; k < settings.size(); ++k)
            seconds[k].push_back(runSeconds(farm, settings[k]));
    std::printf("%s\n", title);
    const double one = median(seconds[0]);
    for (std::size_t k = 0; k < settings.size(); ++k)
        std::printf("  %2d at once: %.3f s (%.2f x faster than one at a time)\n", settings[k],
                    median(seconds[k]), one / median(seconds[k]));
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    QCoreApplication app(argc, argv);
    compare("40 sites x 5 pages, 50 ms per answer:", Farm(2000, 50), {1, 4, 8, 16});
    compare("40 sites x 5 pages of 1 MB, no delay:", Farm(1 << 20, 0), {1, 2});
    return 0;
}
