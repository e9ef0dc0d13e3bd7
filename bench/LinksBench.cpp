// CollectSiteLinks on ordinary and hostile pages of 1 MB and 8 MB. The figure to watch is
// time_per_MB (seconds, with an SI prefix): the 8 MB page must cost about as much per MB as the 1
// MB page.
#include "links/SiteLinks.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int MB = 1 << 20;

// Appends whole units until the page holds at least the asked size, so it overshoots by less than
// one unit and the reserved space is enough. Sizes count UTF-16 units. The unit must not be empty,
// or the loop would never end.
QString repeatToSize(const QString& unit, int bytes) {
    QString page;
    page.reserve(bytes + unit.size());
    while (page.size() < bytes)
        page += unit;
    return page;
}

// Ordinary list links, mixed with anchors inside a script and a comment and a bare less-than sign.
QString densePage(int bytes) {
    QString unit;
    for (int i = 0; i < 20; ++i)
        unit += QStringLiteral("<li><a href=\"/catalog/item%1.html\">Товар %1</a></li>\n").arg(i);
    unit += "<script>var x = '<a href=\"/s.html\">s</a>'; if (a < b) go();</script>\n"
            "<!-- <a href=\"/old.html\">old</a> -->\n<p>Текст &amp; ещё текст</p>\n";
    return repeatToSize(unit, bytes);
}

// No anchor here has its closing tag, so a search for one from each anchor would run to the page's
// end and cost quadratic time.
QString unclosedAnchorsPage(int bytes) {
    return repeatToSize("<a href=\"/x.html\" class=\"c\">no closing tag ", bytes);
}

// The only comment close stands before every comment opening, so looking ahead for it from any
// opening finds nothing.
QString strayCommentClosePage(int bytes) {
    return "-->" + repeatToSize("<!-- c <a ", bytes);
}

void runCollect(benchmark::State& state, const QString& page) {
    TStringList markers;
    markers.add("/catalog/");
    TStringList result;
    for (auto _ : state) {
        CollectSiteLinks("www.site.test", page, result, markers);
        benchmark::DoNotOptimize(result.count());
    }
    const double megabytes = double(page.size()) / MB;
    state.SetBytesProcessed(state.iterations() * page.size());
    // The flags give seconds per iteration divided by megabytes: 0.4 s for an 8 MB page shows as
    // 0.05.
    state.counters["time_per_MB"] = benchmark::Counter(
        megabytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CollectDense(benchmark::State& state) {
    runCollect(state, densePage(state.range(0) * MB));
}
void BM_CollectUnclosedAnchors(benchmark::State& state) {
    runCollect(state, unclosedAnchorsPage(state.range(0) * MB));
}
void BM_CollectStrayCommentClose(benchmark::State& state) {
    runCollect(state, strayCommentClosePage(state.range(0) * MB));
}

} // namespace

// Each argument is a page size in MB; compare time_per_MB between the two.
BENCHMARK(BM_CollectDense)->Arg(1)->Arg(8)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectUnclosedAnchors)->Arg(1)->Arg(8)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectStrayCommentClose)->Arg(1)->Arg(8)->MinTime(2.0)->Unit(benchmark::kMillisecond);
