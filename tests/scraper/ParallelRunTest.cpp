#include "support/EventText.h"
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"
#include "support/TestHelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

namespace {

QByteArray utf8Page(const QString& body) {
    return ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "</head><body>" +
            body + "</body></html>")
        .toUtf8();
}

// A loopback site that serves its pages and records, besides the requests, how many of them
// were in progress at once.
struct FarmSite {
    std::map<QByteArray, ScriptedResponse> pages;
    std::atomic<int> inProgress{0};
    std::atomic<int> mostAtOnce{0};
    LoopbackServer server{[this](const RecordedRequest& request) {
        const int now = ++inProgress;
        mostAtOnce = std::max(mostAtOnce.load(), now);
        QThread::msleep(5); // long enough for a second request to the host to overlap
        const auto it = pages.find(request.target);
        ScriptedResponse answer =
            it != pages.end() ? it->second : ScriptedResponse::status(404, "Not Found");
        --inProgress;
        return answer;
    }};

    [[nodiscard]] QString url(const QString& path = "/") const { return server.origin() + path; }
};

// Thirty-odd sites of every kind a run meets, and URL lines over them: keys on the start page
// and on further pages, no keys, redirects across hosts with cookies, missing pages and failing
// further pages, slow sites, a dead port, blank lines, repeats (also in other letter case), and
// a priority marker.
struct Farm {
    std::vector<std::unique_ptr<FarmSite>> sites;
    RefusingPort dead;
    QStringList urls;
    QStringList keywords = {"alpha", "beta", "gamma", "  Delta ", "epsilon"};

    Farm() {
        for (int i = 0; i < 33; ++i)
            sites.push_back(std::make_unique<FarmSite>());
        for (int i = 0; i < 33; ++i) {
            FarmSite& site = *sites[std::size_t(i)];
            FarmSite& next = *sites[std::size_t((i + 1) % 33)];
            const QString links = "<a href=\"/a.html\">a</a> <a href=\"/b.html\">b</a> "
                                  "<a href=\"/c.html\">c</a> <a href=\"/d.html\">d</a>";
            // Every linked page answers unless a kind below fails it on purpose.
            for (const char* path : {"/a.html", "/b.html", "/c.html", "/d.html"})
                site.pages[path] = ScriptedResponse::ok(utf8Page("plain page"));
            switch (i % 6) {
            case 0: // keys on the start page and on further pages
                site.pages["/"] = ScriptedResponse::ok(utf8Page("alpha " + links));
                site.pages["/a.html"] = ScriptedResponse::ok(utf8Page("beta"));
                site.pages["/b.html"] = ScriptedResponse::ok(utf8Page("gamma delta"));
                site.pages["/c.html"] = ScriptedResponse::ok(utf8Page("nothing"));
                break;
            case 1: // no keys
                site.pages["/"] = ScriptedResponse::ok(utf8Page("nothing to see " + links));
                break;
            case 2: { // a redirect to the next site, with cookies on both sides of it
                ScriptedResponse hop;
                hop.bytes = "HTTP/1.1 302 Found\r\nSet-Cookie: before=" + QByteArray::number(i) +
                            "\r\nLocation: " + next.url("/landing").toUtf8() +
                            "\r\nSet-Cookie: after=" + QByteArray::number(i) +
                            "\r\nContent-Length: 0\r\n\r\n";
                site.pages["/"] = hop;
                next.pages["/landing"] =
                    ScriptedResponse::ok(utf8Page("epsilon <a href=\"/b.html\">b</a>"), "text/html",
                                         "Set-Cookie: landed=" + QByteArray::number(i) + "\r\n");
                break;
            }
            case 3: // a missing start page, now and then (each failure costs its wait)
                if (i % 12 != 3)
                    site.pages["/"] = ScriptedResponse::ok(utf8Page("delta " + links));
                break;
            case 4: // a further page that fails, now and then
                site.pages["/"] = ScriptedResponse::ok(utf8Page("beta " + links));
                if (i % 12 == 4)
                    site.pages["/a.html"] = ScriptedResponse::status(500, "Internal Server Error");
                site.pages["/b.html"] = ScriptedResponse::ok(utf8Page("alpha"));
                break;
            case 5: // slow
                site.pages["/"] = ScriptedResponse::ok(utf8Page("gamma " + links));
                site.pages["/"].delayMs = 150;
                site.pages["/d.html"] = ScriptedResponse::ok(utf8Page("epsilon"));
                break;
            }
            urls << site.url();
            if (i % 5 == 0)
                urls << "";
            if (i % 7 == 3)
                urls << site.url("/c.html"); // a second line for the same host
            if (i % 8 == 1)
                urls << "  " + site.url().toUpper().replace("HTTP://", "http://") + "\t";
            if (i % 9 == 4)
                urls << site.server.origin().mid(7); // the same site without its scheme
        }
        urls << QStringLiteral("127.0.0.1:%1/").arg(dead.port()) << urls[0] << "" << urls[5];
    }
};

struct RunOutput {
    QStringList events;
    QStringList log;
    QStringList results;
    std::vector<QString> orig, parsed, found;
    std::vector<int> progressPositions;
};

class ParallelRunTest : public testing::Test {
protected:
    QTemporaryDir folder;

    ParallelRunTest() {
        QFile markers(folder.filePath("prioritymarkers.txt"));
        EXPECT_TRUE(markers.open(QIODevice::WriteOnly));
        markers.write("/b\r\n");
    }

    // Starts a run over the farm's keyword lines and the given URL lines.
    TScraper* start(RecordingWindow& window, const Farm& farm, const QStringList& urls, int limit,
                    int parallel, int pagesAtOnce = 1) {
        window.urls = urls;
        window.keywords = farm.keywords;
        window.limit = limit;
        ProgramSettings settings;
        settings.filesFolder = folder.path() + "/";
        settings.parallelSites = parallel;
        settings.pagesAtOnce = pagesAtOnce;
        return window.start(settings);
    }

    RunOutput run(const Farm& farm, int parallel, int pagesAtOnce = 1) {
        RecordingWindow window;
        start(window, farm, farm.urls, 4, parallel, pagesAtOnce);
        EXPECT_TRUE(window.waitForEnd(120000));
        RunOutput output;
        output.log = comparableLog(window.logTexts());
        output.events = eventTexts(window.events);
        output.results = window.results;
        output.orig = entriesOf(window.Data_OrigUrl);
        output.parsed = entriesOf(window.Data_UrlParsed);
        output.found = entriesOf(window.Data_ICQ);
        for (const auto& progress : window.progress)
            output.progressPositions.push_back(progress.position);
        return output;
    }
};

TEST_F(ParallelRunTest, SeveralSitesAtOnceGiveTheOutputAndRequestsOfOneAtATime) {
    const Farm farm;
    const auto requestsSoFar = [&] {
        std::vector<std::size_t> counts;
        for (const auto& site : farm.sites)
            counts.push_back(site->server.requests().size());
        return counts;
    };
    // The requests each site received since counts were taken: target and Cookie header, sorted.
    const auto requestsSince = [&](const std::vector<std::size_t>& counts) {
        std::vector<std::vector<QByteArray>> result;
        for (std::size_t s = 0; s < farm.sites.size(); ++s) {
            std::vector<QByteArray> received;
            const auto requests = farm.sites[s]->server.requests();
            for (std::size_t k = counts[s]; k < requests.size(); ++k)
                received.push_back(requests[k].target + " | " + requests[k].header("Cookie"));
            std::sort(received.begin(), received.end());
            result.push_back(received);
        }
        return result;
    };

    const RunOutput sequential = run(farm, 1);
    const auto sequentialRequests = requestsSince(std::vector<std::size_t>(farm.sites.size(), 0));
    ASSERT_EQ(sequential.results.size(), farm.urls.size());
    EXPECT_FALSE(sequential.events.filter(QRegularExpression("^KeyFound \\d+ delta ")).isEmpty());
    EXPECT_TRUE(sequential.log.contains("Сбор данных завершен"));
    EXPECT_FALSE(sequential.log.filter("Ошибка: HTTP 404 Not Found").isEmpty());
    EXPECT_FALSE(sequential.log.filter("Ошибка: HTTP 500 Internal Server Error").isEmpty());
    EXPECT_FALSE(sequential.log.filter("Ошибка: нет соединения: в соединении отказано").isEmpty());
    EXPECT_FALSE(sequential.log.filter("Найден ключ: delta").isEmpty());
    EXPECT_FALSE(sequentialRequests[3].empty());

    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        const auto before = requestsSoFar();
        const RunOutput parallel = run(farm, 8);
        EXPECT_EQ(parallel.events, sequential.events) << "round " << round;
        EXPECT_EQ(parallel.log, sequential.log) << "round " << round;
        EXPECT_EQ(parallel.results, sequential.results) << "round " << round;
        EXPECT_EQ(parallel.orig, sequential.orig);
        EXPECT_EQ(parallel.parsed, sequential.parsed);
        EXPECT_EQ(parallel.found, sequential.found);
        EXPECT_EQ(requestsSince(before), sequentialRequests) << "round " << round;
        // The progress counts released lines, one by one, up to all of them.
        EXPECT_EQ(parallel.progressPositions[parallel.progressPositions.size() - 2],
                  int(farm.urls.size()));
    }
    // One visit per host at a time. The sites that redirects lead to are left out: a redirect
    // to another host can meet a visit of that host.
    for (std::size_t s = 0; s < farm.sites.size(); ++s) {
        if (s % 6 != 3) {
            EXPECT_EQ(farm.sites[s]->mostAtOnce, 1) << "two requests to site " << s << " at once";
        }
    }
}

// A site's further pages requested side by side give the output and the requests of one page
// after another, at one site and at several at once; the pages of a site were in progress
// together.
class PagesAtOnceTest : public ParallelRunTest, public testing::WithParamInterface<int> {};

TEST_P(PagesAtOnceTest, GiveTheOutputAndRequestsOfOneAtATime) {
    const Farm farm;
    const auto requests = [&] {
        std::vector<std::vector<QByteArray>> result;
        for (const auto& site : farm.sites) {
            std::vector<QByteArray> received;
            for (const RecordedRequest& request : site->server.requests())
                received.push_back(request.target + " | " + request.header("Cookie"));
            std::sort(received.begin(), received.end());
            result.push_back(received);
        }
        return result;
    };
    const RunOutput oneAtATime = run(farm, 1);
    const auto oneAtATimeRequests = requests();
    for (const auto& site : farm.sites) {
        site->server.setHandler([&site = *site](const RecordedRequest& request) {
            const int now = ++site.inProgress;
            site.mostAtOnce = std::max(site.mostAtOnce.load(), now);
            QThread::msleep(5);
            const auto it = site.pages.find(request.target);
            --site.inProgress;
            return it != site.pages.end() ? it->second : ScriptedResponse::status(404, "Not Found");
        });
    }
    const std::size_t before = oneAtATimeRequests.size();
    const RunOutput sideBySide = run(farm, GetParam(), 4);
    EXPECT_EQ(sideBySide.events, oneAtATime.events);
    EXPECT_EQ(sideBySide.log, oneAtATime.log);
    EXPECT_EQ(sideBySide.results, oneAtATime.results);
    EXPECT_EQ(sideBySide.found, oneAtATime.found);
    // Every request twice now, once per run.
    const auto both = requests();
    ASSERT_EQ(both.size(), before);
    for (std::size_t s = 0; s < both.size(); ++s) {
        std::vector<QByteArray> twice;
        for (const QByteArray& request : oneAtATimeRequests[s])
            twice.insert(twice.end(), 2, request);
        EXPECT_EQ(both[s], twice) << "site " << s;
    }
    const bool together = std::any_of(farm.sites.begin(), farm.sites.end(),
                                      [](const auto& site) { return site->mostAtOnce > 1; });
    EXPECT_TRUE(together) << "no site had two of its pages in progress at once";
}

INSTANTIATE_TEST_SUITE_P(OneOrSeveralSitesAtOnce, PagesAtOnceTest, testing::Values(1, 8));

TEST_F(ParallelRunTest, StopReleasesUpToTheFirstUnfinishedLineWithinTheGrace) {
    Farm farm;
    // A site that never answers holds the fourth line while later lines finish.
    FarmSite& stuck = *farm.sites[7];
    ScriptedResponse dripping;
    dripping.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    dripping.drip = "x";
    dripping.dripEveryMs = 500;
    stuck.pages["/stuck"] = dripping;
    farm.urls = {
        farm.sites[0]->url(),  "", farm.sites[1]->url(), stuck.url("/stuck"), farm.sites[9]->url(),
        farm.sites[10]->url(), "", farm.sites[12]->url()};
    RecordingWindow window;
    TScraper* scraper = nullptr;
    QElapsedTimer sinceStop;
    window.onEvent = [&](const RunEvent& event) {
        // Once the lines before the stuck one are out, the user stops.
        const auto* line = std::get_if<LineFinished>(&event.what);
        if (line && line->index == 2 && !sinceStop.isValid()) {
            sinceStop.start();
            scraper->requestStop();
        }
    };
    scraper = start(window, farm, farm.urls, 1, 8);
    ASSERT_TRUE(window.waitForEnd(60000));
    // The visits in flight are given the grace to end, as a request is at one site at a time,
    // and no more.
    EXPECT_GE(sinceStop.elapsed(), TScraper::StopGraceMs - 100);
    EXPECT_LT(sinceStop.elapsed(), TScraper::StopGraceMs + 3000);

    // Lines 0-2 are out; line 3 never finished, so nothing after it is, finished or not.
    EXPECT_EQ(window.results, (QStringList{"alpha", "", ""}));
    const QStringList log = window.logTexts();
    EXPECT_FALSE(log.contains("Сбор данных завершен"));
    EXPECT_TRUE(log.filter(farm.sites[9]->url()).isEmpty());
    EXPECT_TRUE(log.filter(stuck.url("/stuck")).isEmpty());
    EXPECT_EQ(entriesOf(window.Data_OrigUrl).size(), 3u);
    ASSERT_TRUE(window.ended);
    EXPECT_EQ(window.ended->outcome, RunEnded::Outcome::Stopped);
}

TEST_F(ParallelRunTest, PauseStartsNothingNewAndReleasesWhatFinished) {
    Farm farm;
    RecordingWindow window;
    TScraper* scraper = nullptr;
    int releasedAtPause = -1;
    std::size_t requestsAtPause = 0;
    window.onEvent = [&](const RunEvent& event) {
        const auto* line = std::get_if<LineFinished>(&event.what);
        if (line && line->index == 2 && releasedAtPause < 0) {
            scraper->setPauseRequested(true);
            releasedAtPause = 3;
            QTimer::singleShot(400, [&] {
                std::size_t requests = 0;
                for (const auto& site : farm.sites)
                    requests += site->server.requests().size();
                requestsAtPause = requests;
                QTimer::singleShot(400, [&] {
                    std::size_t later = 0;
                    for (const auto& site : farm.sites)
                        later += site->server.requests().size();
                    EXPECT_EQ(later, requestsAtPause) << "a request started during the pause";
                    scraper->setPauseRequested(false);
                });
            });
        }
    };
    scraper = start(window, farm, farm.urls, 2, 8);
    ASSERT_TRUE(window.waitForEnd(120000));
    EXPECT_EQ(window.results.size(), farm.urls.size());
    EXPECT_TRUE(window.logTexts().contains("Сбор данных завершен"));
    ASSERT_TRUE(window.ended);
    EXPECT_EQ(window.ended->outcome, RunEnded::Outcome::Finished);
}

// A failure is reported whatever its message says, also when the server gave no reason phrase,
// at one site and at several at once.
class FailureReportTest : public ParallelRunTest, public testing::WithParamInterface<int> {};

TEST_F(ParallelRunTest, ASlowFrontierLineHoldsBackOnlyItsRelease) {
    // The first line's site answers once the seven lines after it have been visited, or gives up
    // after ten seconds: two visits at once must get through them while it waits.
    Farm farm;
    std::atomic<int> othersVisited{0};
    std::atomic<bool> answeredLate{false};
    FarmSite& slow = *farm.sites[0];
    slow.server.setHandler([&](const RecordedRequest&) {
        QElapsedTimer waited;
        waited.start();
        while (othersVisited < 7 && waited.elapsed() < 10000)
            QThread::msleep(1);
        answeredLate = othersVisited >= 7;
        return ScriptedResponse::ok(utf8Page("alpha"));
    });
    QStringList urls{slow.url()};
    for (int s = 1; s <= 7; ++s) {
        FarmSite& other = *farm.sites[std::size_t(s)];
        other.server.setHandler([&othersVisited](const RecordedRequest&) {
            ++othersVisited;
            return ScriptedResponse::ok(utf8Page("beta"));
        });
        urls << other.url();
    }
    RecordingWindow window;
    start(window, farm, urls, 1, 2);
    ASSERT_TRUE(window.waitForEnd(60000));
    EXPECT_TRUE(answeredLate);
    EXPECT_EQ(window.results,
              (QStringList{"alpha", "beta", "beta", "beta", "beta", "beta", "beta", "beta"}));
}

TEST_P(FailureReportTest, EveryKindOfFailureIsReportedAsOne) {
    const auto response = [](const QByteArray& statusLine) {
        ScriptedResponse answer;
        answer.bytes = statusLine + "\r\nContent-Length: 0\r\n\r\n";
        return answer;
    };
    const struct {
        ScriptedResponse startPage;
        bool furtherPageFails;
        QString failure; // of the line; "-" for none
        QString logged;  // the failure's log line, if any
    } kinds[] = {
        {response("HTTP/1.1 500 "), false, "!HTTP 500", "Ошибка: HTTP 500"},
        {response("HTTP/1.1 404"), false, "!HTTP 404", "Ошибка: HTTP 404"},
        {response("HTTP/1.1 503 Service Unavailable"), false, "!HTTP 503 Service Unavailable",
         "Ошибка: HTTP 503 Service Unavailable"},
        {ScriptedResponse::ok(utf8Page("alpha <a href=\"/a.html\">a</a>")), true, "-",
         "Ошибка: HTTP 500"},
    };
    Farm farm;
    QStringList urls;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        FarmSite& site = *farm.sites[k];
        site.pages["/"] = kinds[k].startPage;
        if (kinds[k].furtherPageFails)
            site.pages["/a.html"] = response("HTTP/1.1 500 ");
        urls << site.url();
    }
    urls << urls[0]; // a failed site again: answered from the cache, nothing found, not logged

    RecordingWindow window;
    start(window, farm, urls, 2, GetParam());
    ASSERT_TRUE(window.waitForEnd(60000));

    QStringList lineFailures;
    for (const RunEvent& event : window.events)
        if (const auto* line = std::get_if<LineFinished>(&event.what))
            lineFailures << failureText(line->failure);
    EXPECT_EQ(lineFailures, (QStringList{"!HTTP 500", "!HTTP 404", "!HTTP 503 Service Unavailable",
                                         "-", "!HTTP 500"}));
    const QStringList log = window.logTexts();
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const qsizetype visit = log.indexOf("Загружаем сайт: " + urls[qsizetype(k)]);
        ASSERT_GE(visit, 0);
        EXPECT_TRUE(log.mid(visit, 4).contains(kinds[k].logged)) << "kind " << k;
    }
    EXPECT_EQ(log.filter("Ошибка:").size(), 4);
    EXPECT_EQ(window.results, (QStringList{"", "", "", "alpha", ""}));
}

INSTANTIATE_TEST_SUITE_P(OneOrSeveralSitesAtOnce, FailureReportTest, testing::Values(1, 8));

} // namespace
