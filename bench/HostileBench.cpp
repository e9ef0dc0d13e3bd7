// What hostile pages and servers cost: filing N cookies of one response (4 × N must cost at most
// 5 × the time of N), encoding a host label of 40,000 distinct characters, and link collection
// over 10 MB of links with such labels against 10 MB of ordinary links (at most 3 × as long).
#include "cookies/CookieMan.h"
#include "links/SiteLinks.h"
#include "links/UrlEncoding.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CookieFiling(benchmark::State& state) {
    const auto count = int(state.range(0));
    TSslHttpCli http;
    http.HostName = "www.site.test";
    for (auto _ : state) {
        TCookieMan cookies;
        http.RcvdHeader = QStringList{"HTTP/1.1 302 Found"};
        for (int i = 0; i < count; ++i) {
            // Distinct names, a few domains, now and then the same name in other letters.
            http.RcvdHeader << QStringLiteral("Set-Cookie: %1%2=v%2; Path=/%3")
                                   .arg(i % 7 ? "c" : "C")
                                   .arg(i % 7 ? i : i - 7)
                                   .arg(i % 5 ? QString()
                                              : QStringLiteral("; Domain=.d%1.test").arg(i % 3));
            cookies.storeCookies(http);
        }
        benchmark::DoNotOptimize(cookies.dumpCookies("www.site.test").size());
    }
    state.counters["cookies"] = double(count);
}

QString longLabel(int length) {
    QString label;
    for (int i = 0; i < length; ++i)
        label += QChar(char16_t(0x4E00 + i));
    return label;
}

void BM_PunycodeLongLabel(benchmark::State& state) {
    const QString label = longLabel(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PunycodeEncodeLabel(label).size());
}

QString tenMegabytesOf(const QString& anchor) {
    QString page;
    while (page.size() < 10 * (1 << 20))
        page += anchor;
    return page;
}

void runCollect(benchmark::State& state, const QString& page) {
    TStringList markers;
    TStringList result;
    for (auto _ : state) {
        CollectSiteLinks("www.site.test", page, result, markers);
        benchmark::DoNotOptimize(result.count());
    }
}

void BM_CollectOrdinaryLinks10MB(benchmark::State& state) {
    static const QString page = tenMegabytesOf("<a href=\"/catalog/item.html\">Товар</a>\n");
    runCollect(state, page);
}

void BM_CollectLongLabelLinks10MB(benchmark::State& state) {
    static const QString page =
        tenMegabytesOf("<a href=\"http://" + longLabel(40000) + ".test/\">x</a>\n");
    runCollect(state, page);
}

} // namespace

BENCHMARK(BM_CookieFiling)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PunycodeLongLabel)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectOrdinaryLinks10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CollectLongLabelLinks10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
