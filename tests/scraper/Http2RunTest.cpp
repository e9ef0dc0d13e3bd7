/*
 * Runs the whole scraper against a local nginx and compares the outcome across protocols and
 * degrees of parallelism. The fixture fills two sites with almost equal pages, and run() performs
 * one scrape and returns its events, log, results and the requests the server saw. The first run,
 * HTTP/1.1 with everything one at a time, is the reference for all the others. The server lives
 * through all runs of a test, so its request list grows and each run must take only its own part.
 */
#include "support/EventText.h"
#include "support/NginxServer.h"
#include "support/RecordingWindow.h"
#include "support/TestTls.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The charset is declared in the page itself, around a body given as raw bytes.
QByteArray page(const QByteArray& body) {
    return "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

// Two https sites served by nginx with HTTP/2 and gzip: keys on the start page and on further
// pages, a redirect, a missing page.
class Http2RunTest : public testing::Test {
protected:
    // Declared before the server, which holds a pointer to it: members are destroyed in reverse
    // order, so the certificates outlive nginx.
    TestTls certificates;
    std::unique_ptr<NginxServer> nginx;
    QTemporaryDir folder;

    // Skipping here leaves the server pointer null, and the test body is then not run.
    void SetUp() override {
        if (!NginxServer::installed())
            GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<NginxServer>(NginxServer::Options{
            .sites = 2,
            .tls = &certificates,
            .serverDirectives = "location = /old.html { return 301 /new.html; }"});
        for (int site = 0; site < 2; ++site) {
            // The link to d.html comes after the missing page, so "epsilon" is found only if the
            // run goes on after the 404.
            nginx->writePage(site, "/",
                             page("alpha <a href=\"a.html\">a</a> <a href=\"/b.html\">b</a> "
                                  "<a href=\"c.html\">c</a> <a href=\"old.html\">old</a> "
                                  "<a href=\"missing.html\">gone</a> <a href=\"d.html\">d</a>"));
            nginx->writePage(site, "/a.html", page("beta"));
            nginx->writePage(site, "/b.html", page("nothing " + QByteArray(20000, 'x')));
            // The one difference between the sites: "gamma" exists on site 0 only, and site 1 has
            // "delta" both here and behind the redirect.
            nginx->writePage(site, "/c.html", page(site == 0 ? "gamma" : "delta"));
            nginx->writePage(site, "/new.html", page("delta"));
            nginx->writePage(site, "/d.html", page("epsilon"));
        }
    }

    struct Output {
        QStringList events;
        QStringList log;
        QStringList results;
        std::vector<NginxServer::Request> requests;
    };

    Output run(bool http2, int pagesAtOnce, int parallel) {
        // Requests of earlier runs are still in the server's list; their number marks where this
        // run's begin.
        const std::size_t before = nginx->requests().size();
        RecordingWindow window;
        // The empty line between the sites keeps its place and gives an empty result of its own.
        window.urls = {nginx->origin(0) + "/", "", nginx->origin(1) + "/"};
        window.keywords = {"alpha", "beta", "gamma", "delta", "epsilon"};
        window.limit = 8;
        ProgramSettings settings;
        settings.filesFolder = folder.path() + "/";
        settings.tls.verifyPeer = false; // the test CA is not the system's
        settings.http2 = http2;
        settings.pagesAtOnce = pagesAtOnce;
        settings.parallelSites = parallel;
        window.start(settings);
        // A fatal assertion cannot be used in a function that returns a value, so after a timeout
        // the output is still collected.
        EXPECT_TRUE(window.waitForEnd(60000));
        Output output;
        output.log = comparableLog(window.logTexts());
        output.events = eventTexts(window.events);
        output.results = window.results;
        const std::vector<NginxServer::Request> all = nginx->requests();
        output.requests.assign(all.begin() + qsizetype(before), all.end());
        return output;
    }
};

// Pages fetched side by side may reach the server in any order, so order is dropped but repeats
// still count. The site number in front keeps "0/a.html" apart from "1/a.html".
std::multiset<QByteArray> targetsOf(const std::vector<NginxServer::Request>& requests) {
    std::multiset<QByteArray> targets;
    for (const NginxServer::Request& request : requests)
        targets.insert(QByteArray::number(request.site) + request.target);
    return targets;
}

// Over HTTP/2, with one further page at a time and with four side by side, at one site and at two
// at once, a run gives the events, log and results of HTTP/1.1 one page at a time, with the same
// requests, each site's over one connection; HTTP/1.1 side by side uses at most four per site.
TEST_F(Http2RunTest, GivesTheRunOfHttp11OverOneConnectionPerSite) {
    const Output http11 = run(false, 1, 1);
    // Stops the test if the reference itself is wrong, since agreement with it would then prove
    // nothing.
    ASSERT_EQ(http11.results,
              (QStringList{"alpha,beta,gamma,delta,epsilon", "", "alpha,beta,delta,epsilon"}));
    // Makes sure the failed page shows in the reference log, so the log comparison below covers
    // it.
    EXPECT_FALSE(http11.log.filter("Ошибка: HTTP 404 Not Found").isEmpty());
    for (const NginxServer::Request& request : http11.requests)
        EXPECT_EQ(request.protocol, "HTTP/1.1");

    const struct {
        bool http2;
        int pagesAtOnce;
        int parallel;
    } variants[] = {{true, 1, 1}, {true, 4, 1}, {true, 4, 2}, {false, 4, 1}};
    for (const auto& variant : variants) {
        const Output output = run(variant.http2, variant.pagesAtOnce, variant.parallel);
        const std::string name = (variant.http2 ? "HTTP/2, " : "HTTP/1.1, ") +
                                 std::to_string(variant.pagesAtOnce) + " pages at once, " +
                                 std::to_string(variant.parallel) + " sites at once";
        EXPECT_EQ(output.events, http11.events) << name;
        EXPECT_EQ(output.log, http11.log) << name;
        EXPECT_EQ(output.results, http11.results) << name;
        EXPECT_EQ(targetsOf(output.requests), targetsOf(http11.requests)) << name;
        // Collected anew for each variant, as distinct connection numbers per site.
        std::map<int, std::set<long>> connections;
        for (const NginxServer::Request& request : output.requests) {
            EXPECT_EQ(request.protocol, variant.http2 ? "HTTP/2.0" : "HTTP/1.1") << name;
            connections[request.site].insert(request.connection);
        }
        // A site is listed only if it had a request, so at most one means exactly one for HTTP/2.
        // The 4 matches the pages at once of the single HTTP/1.1 variant.
        for (const auto& [site, used] : connections)
            EXPECT_LE(used.size(), variant.http2 ? 1u : 4u) << name << ", site " << site;
    }
}

} // namespace
