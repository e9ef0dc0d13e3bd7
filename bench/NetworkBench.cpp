// A scan over a distant network: 20 HTTPS sites of 10 pages served by Debian's nginx (TLS 1.3,
// HTTP/2, gzip on text/html, kept-alive connections; a certificate made at bench time) behind a
// shaping relay on loopback (ShapedLink: 40 ms each way, 20 Mbit/s each way). Beside
// sitekeys-cli, in the same interleaved rounds: curl one URL after another, curl -Z and wget2 at
// the same number of transfers at once. Every client skips the certificate check (the handshake
// is the same). Each figure is the median over the rounds; each ratio is taken within a round.
#include "bench/BenchSupport.h"
#include "bench/ShapedLink.h"
#include "support/NginxServer.h"
#include "support/TestTls.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sites × Pages gives the 200 URLs that curl and wget2 are handed. Changing either also changes
// the port list, the URL lists and the links on each start page, which are built from these two.
constexpr int Sites = 20;
constexpr int Pages = 10;
// One way only: a round trip costs 2 × 40 = 80 ms.
constexpr int DelayMs = 40;
// Bits turned into bytes: 20,000,000 / 8 = 2,500,000 bytes a second in each direction.
constexpr double BytesPerSecond = 20e6 / 8;

// Pages of Russian-looking text, about 40 KB of HTML each, which gzip takes to about a third as
// it does real pages: words of random syllables. The start page links to the site's nine further
// pages among links elsewhere.
QByteArray pageOf(int site, int page) {
    // UTF-8 text, two bytes to a Cyrillic letter, so the page size tested below counts bytes and
    // not letters.
    static const char* syllables[] = {"ка",  "ро", "ми",  "ста", "ни", "ло",  "вер", "ту",
                                      "де",  "жа", "пре", "ко",  "вы", "сна", "ре",  "го",
                                      "бли", "чу", "ща",  "зо",  "ль", "ф",   "ем",  "юг",
                                      "ох",  "иц", "ан",  "ску", "тр", "ой",  "ес",  "ши"};
    QByteArray html = "<html><head><meta charset=\"utf-8\"><title>Сайт " +
                      QByteArray::number(site) + "</title></head><body>\n";
    if (page == 0)
        for (int p = 1; p < Pages; ++p)
            html += "<a href=\"/page" + QByteArray::number(p) + ".html\">раздел " +
                    QByteArray::number(p) + "</a>\n";
    // The seed depends on site and page alone, so every run of the bench serves the same text, and
    // no two of the 200 pages share a seed. Site 1, page 2 starts from 7919 + 209458 + 1 = 217378.
    unsigned state = unsigned(site * 7919 + page * 104729 + 1);
    const auto next = [&state] {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. The
        // low bits of such a generator repeat after short periods, so only the upper 16 are handed
        // out: values from 0 to 65535.
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    // The size is tested only before a paragraph, so a page ends somewhat above 40,000 bytes and
    // never in the middle of a tag or a letter.
    while (html.size() < 40000) {
        html += "<p>";
        for (int w = 0; w < 12; ++w) {
            // The count is drawn once, when the loop starts, and gives a word of one to four
            // syllables. Drawing it in the condition would take a new number at each step and
            // change all the text after it.
            for (unsigned s = 0, count = 1 + next() % 4; s < count; ++s)
                html += syllables[next() % std::size(syllables)];
            html += ' ';
        }
        html += "<a href=\"https://example.org/" + QByteArray::number(next() % 100000) +
                "\">ссылка</a></p>\n";
    }
    // Pages 1, 4 and 7 of each site hold these words, placed last, so that a client has to read
    // the page to its end to find them.
    if (page % 3 == 1)
        html += "<p>доставка и цена</p>";
    return html + "</body></html>\n";
}

// Cost of one client run as measure() takes it: wall time, and the relay's traffic in units of
// 1,000,000 bytes.
struct Measurement {
    double seconds = 0;
    double megabytes = 0;     // both ways
    double megabytesDown = 0; // towards the client
};

// Owns the servers, the relay and the input files for all clients, and runs one client at a time
// through measure(). The byte counts are differences of the relay's shared counters, so two
// overlapping runs would be charged with each other's traffic.
class Bench {
public:
    Bench() {
        {
            // The inner braces end this object's life once nginx and the relay are up, before the
            // URL lists are written and long before a client is started.
            const ServersApart apart;
            nginx_ = std::make_unique<NginxServer>(
                NginxServer::Options{.sites = Sites, .tls = &certificates_});
            std::vector<int> ports;
            for (int s = 0; s < Sites; ++s) {
                // The port is what follows the last colon of the origin. The order matters: entry
                // s belongs to site s, and link_->port(s) is later asked for by the same index.
                ports.push_back(nginx_->origin(s).section(':', -1).toInt());
                for (int p = 0; p < Pages; ++p)
                    nginx_->writePage(
                        s, p == 0 ? QStringLiteral("/") : QStringLiteral("/page%1.html").arg(p),
                        pageOf(s, p));
            }
            link_ = std::make_unique<ShapedLink>(ports, DelayMs, BytesPerSecond);
        }
        // sitekeys gets only the 20 start pages and has to find the others through their links,
        // while curl and wget2 are told all 200 URLs beforehand. All of them go to the relay's
        // ports, not to nginx directly, or delay and bandwidth would not apply.
        QStringList starts, all;
        for (int s = 0; s < Sites; ++s) {
            const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(link_->port(s));
            starts << origin + "/";
            for (int p = 0; p < Pages; ++p)
                all << (p == 0 ? origin + "/" : origin + QStringLiteral("/page%1.html").arg(p));
        }
        startPages_ = writeLines(dir_.filePath("starts.txt"), starts);
        allPages_ = writeLines(dir_.filePath("all.txt"), all);
        // The first two keys stand on pages 1, 4 and 7. The last one can arise in the random text
        // wherever the syllables "ро" and "ми" meet.
        keys_ = writeLines(dir_.filePath("keys.txt"), {"доставка", "цена", "нет такого", "роми"});
        QStringList curlConfig;
        // curl matches outputs to URLs in order, so each URL needs an output line of its own; the
        // bodies of URLs without one would go to standard output.
        for (const QString& url : all)
            curlConfig << "url = \"" + url + "\""
                       << "output = \"/dev/null\"";
        curlConfig_ = writeLines(dir_.filePath("curl.conf"), curlConfig);
    }

    // pagesAtOnce is passed through a settings file, in a fresh folder that XDG_CONFIG_HOME points
    // to, so the settings of whoever runs the bench have no effect. The folder is deleted on
    // return, which is late enough because measure() waits for the program.
    Measurement sitekeys(int parallel, int pagesAtOnce) {
        QTemporaryDir config;
        QDir().mkpath(config.filePath("sitekeys"));
        writeLines(config.filePath("sitekeys/sitekeys.conf"),
                   {"[http]", QStringLiteral("pagesAtOnce=%1").arg(pagesAtOnce)});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        return measure(SITEKEYS_CLI,
                       {"-q", "--insecure", "--no-history", "-l", QString::number(Pages),
                        "--parallel", QString::number(parallel), "-k", keys_, startPages_},
                       environment);
    }
    // A single curl process takes the whole list, so the pages of a site, which stand next to each
    // other in it, can share one connection.
    Measurement curlOneAfterAnother() {
        return measure("curl", {"-s", "-k", "--http2", "--compressed", "-K", curlConfig_});
    }
    // Without --parallel-max curl would apply its own default limit, and the comparison at equal
    // numbers of transfers would be lost.
    Measurement curlAtOnce(int transfers) {
        return measure("curl", {"-s", "-k", "--http2", "--compressed", "-Z", "--parallel-max",
                                QString::number(transfers), "-K", curlConfig_});
    }
    Measurement wget2(int threads) {
        QTemporaryDir into;
        return measure("wget2",
                       {"-q", "--no-check-certificate", "--max-threads", QString::number(threads),
                        "--delete-after", "--no-directories", "-P", into.path(), "-i", allPages_});
    }

    // The least a transfer of that many megabytes towards the client can take on the line.
    [[nodiscard]] static double floorSeconds(double megabytes) {
        // Time to send the bytes at full bandwidth plus four round trips. For 2.5 MB: 1 s + 4 × 80
        // ms = 1.32 s.
        return megabytes * 1e6 / BytesPerSecond + 4 * 2 * DelayMs / 1000.0;
    }

private:
    Measurement
    measure(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        // Output goes to the null device, so no time is spent on collecting it.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const std::uint64_t before = link_->bytesCarried();
        const std::uint64_t downBefore = link_->bytesDown();
        QElapsedTimer clock;
        // Started before the process, so the figure includes the program's launch and exit as well
        // as its transfers.
        clock.start();
        process.start(program, arguments);
        process.waitForFinished(600000);
        // Braced initializers are evaluated from left to right, so the clock is read before the
        // relay's counters are asked.
        Measurement measurement{double(clock.nsecsElapsed()) / 1e9,
                                double(link_->bytesCarried() - before) / 1e6,
                                double(link_->bytesDown() - downBefore) / 1e6};
        // A failed run is reported but still returned, which keeps one entry per client and round;
        // ratio() in main pairs entries by index.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            std::printf("  %s exited with %d\n", qPrintable(program), process.exitCode());
        return measurement;
    }

    QTemporaryDir dir_;
    // Declared before nginx_, which is given a pointer to it: members are destroyed in reverse
    // order, so the relay goes first, then nginx, then the certificates.
    TestTls certificates_;
    std::unique_ptr<NginxServer> nginx_;
    std::unique_ptr<ShapedLink> link_;
    // Paths of files inside dir_, valid as long as this object lives.
    QString startPages_, allPages_, keys_, curlConfig_;
};

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    QCoreApplication app(argc, argv);
    // Has to come before Bench, whose constructor already starts nginx.
    if (!NginxServer::installed()) {
        std::printf("nginx is not installed\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    Bench bench;
    // Each round runs every client once, in this order.
    const std::vector<std::pair<std::string, std::function<Measurement()>>> clients = {
        {"sitekeys, 1 site at a time", [&] { return bench.sitekeys(1, 1); }},
        {"curl one URL after another", [&] { return bench.curlOneAfterAnother(); }},
        {"sitekeys, 8 sites at once", [&] { return bench.sitekeys(8, 1); }},
        {"sitekeys, 8 sites, pagesAtOnce=4", [&] { return bench.sitekeys(8, 4); }},
        {"wget2, 8 threads", [&] { return bench.wget2(8); }},
        {"curl -Z, 8 at once", [&] { return bench.curlAtOnce(8); }},
        {"sitekeys, 32 sites at once", [&] { return bench.sitekeys(32, 1); }},
        {"sitekeys, 32 sites, pagesAtOnce=4", [&] { return bench.sitekeys(32, 4); }},
        {"wget2, 32 threads", [&] { return bench.wget2(32); }},
        {"curl -Z, 32 at once", [&] { return bench.curlAtOnce(32); }},
    };
    // Entry i of each list belongs to round i. The map sorts by name, so the loops that print go
    // over clients to keep the order of the runs.
    std::map<std::string, std::vector<Measurement>> results;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [name, client] : clients) {
            results[name].push_back(client());
            std::printf("round %d  %-36s %6.2f s %6.2f MB\n", round + 1, name.c_str(),
                        results[name].back().seconds, results[name].back().megabytes);
            // Shows progress at once even when the output goes to a pipe or a file, where it would
            // otherwise be buffered.
            std::fflush(stdout);
        }
    }
    const auto seconds = [&](const std::string& name) {
        std::vector<double> values;
        for (const Measurement& m : results[name])
            values.push_back(m.seconds);
        return values;
    };
    const auto megabytes = [&](const std::string& name) {
        std::vector<double> values;
        for (const Measurement& m : results[name])
            values.push_back(m.megabytes);
        return values;
    };
    // Divides round by round and takes the median afterwards, so a round in which the whole
    // machine was slow weighs on both sides alike. With a = 4, 6, 9 and b = 2, 2, 6 the ratios are
    // 2, 3 and 1.5, median 2, whereas dividing the medians would give 6 / 2 = 3.
    const auto ratio = [&](const std::string& a, const std::string& b,
                           const std::function<std::vector<double>(const std::string&)>& of) {
        const std::vector<double> x = of(a), y = of(b);
        std::vector<double> ratios;
        for (std::size_t i = 0; i < x.size(); ++i)
            ratios.push_back(x[i] / y[i]);
        return median(ratios);
    };
    std::printf("\nmedians over %d rounds (%d ms round trip, %.0f Mbit/s each way):\n", rounds,
                2 * DelayMs, BytesPerSecond * 8 / 1e6);
    for (const auto& [name, client] : clients)
        std::printf("  %-36s %6.2f s %6.2f MB\n", name.c_str(), median(seconds(name)),
                    median(megabytes(name)));
    std::printf("ratios (median of each round's):\n");
    std::printf("  1 site at a time / curl one after another: %.2f\n",
                ratio("sitekeys, 1 site at a time", "curl one URL after another", seconds));
    std::printf("  8 sites / wget2 8 threads: %.2f; with pagesAtOnce=4: %.2f\n",
                ratio("sitekeys, 8 sites at once", "wget2, 8 threads", seconds),
                ratio("sitekeys, 8 sites, pagesAtOnce=4", "wget2, 8 threads", seconds));
    std::printf("  32 sites / wget2 32 threads: %.2f; with pagesAtOnce=4: %.2f\n",
                ratio("sitekeys, 32 sites at once", "wget2, 32 threads", seconds),
                ratio("sitekeys, 32 sites, pagesAtOnce=4", "wget2, 32 threads", seconds));
    std::printf("  bytes, 1 site at a time / curl --compressed: %.2f\n",
                ratio("sitekeys, 1 site at a time", "curl one URL after another", megabytes));
    // Only the bytes towards the client count for the floor: each direction has its own bandwidth,
    // so requests do not take any from the pages.
    std::vector<double> down32;
    for (const Measurement& m : results["sitekeys, 32 sites at once"])
        down32.push_back(m.megabytesDown);
    const double floor = Bench::floorSeconds(median(down32));
    std::printf("  32 sites / the floor (%.2f s: bytes / bandwidth + 4 round trips): %.2f\n", floor,
                median(seconds("sitekeys, 32 sites at once")) / floor);
    return 0;
}
