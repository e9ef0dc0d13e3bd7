// Peak resident memory of whole runs, each in a child process of its own so that one run's peak
// does not hide behind another's: against hostile pages (a 10 MB page with 300,000 anchors, an
// endless body that the client cuts at its cap), and with several sites at once (eight sites of
// a 9.8 MB page at 8 at once, 10,000 URL lines at 32 at once).
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

QByteArray anchorPage() {
    QByteArray page = "<html><body>";
    for (int i = 0; page.size() < 10 * (1 << 20); ++i)
        page += "<a href=\"/p" + QByteArray::number(i % 300000) + ".html\">x</a>";
    return page + "</body></html>";
}

void run(const QStringList& urls, int limit, int parallel) {
    QTemporaryDir folder;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    settings.parallelSites = parallel;
    RecordingWindow window;
    window.urls = urls;
    window.keywords = {"x", "gamma"};
    window.limit = limit;
    window.start(settings);
    window.waitForEnd(600000);
}

void runAgainst(const LoopbackServer::Handler& handler) {
    LoopbackServer site(handler);
    run({site.origin() + "/"}, 5, 1);
}

// Sites of the given number whose pages all answer with page; the start page links to four more.
std::vector<std::unique_ptr<LoopbackServer>> sites(int count, const QByteArray& page) {
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    const QByteArray links = "<a href=\"/1.html\">1</a><a href=\"/2.html\">2</a>"
                             "<a href=\"/3.html\">3</a><a href=\"/4.html\">4</a>";
    for (int s = 0; s < count; ++s)
        servers.push_back(
            std::make_unique<LoopbackServer>([&page, links](const RecordedRequest& r) {
                return ScriptedResponse::ok(r.target == "/" ? links + page : page);
            }));
    return servers;
}

QByteArray filler(int bytes) {
    QByteArray text;
    while (text.size() < bytes)
        text += "<p>alpha beta gamma delta epsilon</p>\n";
    return text;
}

void eightLargeSites() {
    const QByteArray page = filler(9800 * 1024);
    const auto servers = sites(8, page);
    QStringList urls;
    for (const auto& server : servers)
        urls << server->origin() + "/";
    run(urls, 1, 8);
}

// One site at a time: its further pages are fetched ahead while the one before is read.
void oneSiteOfLargePages() {
    const QByteArray page = filler(9800 * 1024);
    const auto servers = sites(1, page);
    run({servers.front()->origin() + "/"}, 5, 1);
}

// One visit per host at a time: as many hosts as visits at once, and more.
void tenThousandLinesAt(int parallel) {
    const QByteArray page = filler(4096);
    const int hosts = parallel + parallel / 4;
    const auto servers = sites(hosts, page);
    QStringList urls;
    for (int i = 0; i < 10000; ++i)
        urls << servers[std::size_t(i % hosts)]->origin() + QStringLiteral("/line%1.html").arg(i);
    run(urls, 1, parallel);
}

void tenThousandLines() {
    tenThousandLinesAt(32);
}

void tenThousandLinesAt128() {
    tenThousandLinesAt(128);
}

void manyAnchors() {
    const QByteArray page = anchorPage();
    runAgainst([&](const RecordedRequest& request) {
        return request.target == "/" ? ScriptedResponse::ok(page)
                                     : ScriptedResponse::status(404, "Not Found");
    });
}

void endlessBody() {
    runAgainst([](const RecordedRequest&) {
        ScriptedResponse endless;
        endless.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
        endless.drip = QByteArray(64 * 1024, 'x');
        return endless;
    });
}

// Runs scenario in a child process and gives its peak resident memory in MB.
double peakMegabytes(int argc, char** argv, void (*scenario)()) {
    const pid_t child = fork();
    if (child == 0) {
        QCoreApplication app(argc, argv);
        scenario();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    std::printf("peak resident memory, run over a 10 MB page with 300,000 anchors: %.0f MB\n",
                peakMegabytes(argc, argv, manyAnchors));
    std::printf("peak resident memory, run over an endless body cut at the cap: %.0f MB\n",
                peakMegabytes(argc, argv, endlessBody));
    std::printf("peak resident memory, 8 sites at once, a 9.8 MB page each: %.0f MB\n",
                peakMegabytes(argc, argv, eightLargeSites));
    std::printf("peak resident memory, 10,000 URL lines of 4 KB pages, 32 at once: %.0f MB\n",
                peakMegabytes(argc, argv, tenThousandLines));
    std::printf("peak resident memory, 10,000 URL lines of 4 KB pages, 128 at once: %.0f MB\n",
                peakMegabytes(argc, argv, tenThousandLinesAt128));
    std::printf("peak resident memory, one site of five 9.8 MB pages, one at a time: %.0f MB\n",
                peakMegabytes(argc, argv, oneSiteOfLargePages));
    return 0;
}
