// Peak resident memory of whole runs against hostile pages, each run in a child process of its
// own so that one run's peak does not hide behind another's: a 10 MB page with 300,000 anchors,
// and an endless body that the client cuts at its cap.
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"

#include <QCoreApplication>
#include <QTemporaryDir>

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

void runAgainst(const LoopbackServer::Handler& handler) {
    LoopbackServer site(handler);
    QTemporaryDir folder;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    RecordingWindow window;
    window.urls = {site.origin() + "/"};
    window.keywords = {"x"};
    window.limit = 5;
    window.start(settings);
    window.waitForEnd(600000);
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
    return 0;
}
