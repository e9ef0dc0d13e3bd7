// Keyword matching on a 1 MB page for 10, 100 and 1,000 keywords, next to the unit it must not
// multiply by the number of keys: one plain search of the page for one key. And the cost per URL
// line of a run over 10,000 blank or cached lines, hand-offs to the window included.
#include "scraper/match/HitContext.h"
#include "scraper/match/KeywordMatcher.h"
#include "scraper/match/KeywordScan.h"
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QStringList& vocabulary() {
    static const QStringList words = [] {
        QStringList result;
        QRandomGenerator rng(5);
        const QString letters = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 5000; ++i) {
            QString word;
            const int length = 3 + rng.bounded(8);
            for (int k = 0; k < length; ++k)
                word += letters[rng.bounded(int(letters.size()))];
            result << word;
        }
        return result;
    }();
    return words;
}

const QString& page() {
    static const QString text = [] {
        QString result;
        QRandomGenerator rng(6);
        while (result.size() < (1 << 20))
            result += "<p class=\"x\">" + vocabulary()[rng.bounded(2500)] + " " +
                      vocabulary()[rng.bounded(2500)] + "</p>\n";
        return result;
    }();
    return text;
}

void BM_OneSearchOverPage(benchmark::State& state) {
    const QString absent = "отсутствует";
    for (auto _ : state)
        benchmark::DoNotOptimize(page().contains(absent));
    state.SetBytesProcessed(state.iterations() * page().size() * 2);
}

void BM_KeywordScan(benchmark::State& state) {
    QStringList keys;
    for (int i = 0; i < state.range(0); ++i) // half of them occur on the page
        keys << vocabulary()[i % 2 ? i : 2500 + i] + (i % 3 ? "" : " " + vocabulary()[i + 1]);
    for (auto _ : state)
        benchmark::DoNotOptimize(KeywordMatcher(keys).firstOccurrences(page()));
    state.SetBytesProcessed(state.iterations() * page().size() * 2);
}

// Russian-like text: stems with the endings of nouns, adjectives and verbs, in paragraphs with
// links; the keys are two-word phrases, half of them on the page in other forms.
const QStringList& russianStems() {
    static const QStringList stems = [] {
        QStringList result;
        QRandomGenerator rng(11);
        const QString letters = "бвгдзклмнпрстфхцчшщ";
        const QString vowels = "аеиоуыэюя";
        for (int i = 0; i < 3000; ++i) {
            QString stem;
            for (int k = 0, n = 2 + rng.bounded(3); k < n; ++k)
                stem += QString(letters[rng.bounded(int(letters.size()))]) +
                        vowels[rng.bounded(int(vowels.size()))];
            stem += letters[rng.bounded(int(letters.size()))];
            result << stem;
        }
        return result;
    }();
    return stems;
}

QString russianWord(QRandomGenerator& rng, const QString& stem) {
    static const QStringList endings = {"",    "а",    "ы",     "у",   "ом",  "ой",  "ую",  "ами",
                                        "ов",  "ах",   "ые",    "ый",  "ого", "ему", "ить", "ает",
                                        "ают", "ение", "ениям", "ная", "ной", "ные"};
    return stem + endings[rng.bounded(int(endings.size()))];
}

// Fifty two-word phrases of those stems.
const std::vector<std::pair<QString, QString>>& phrases() {
    static const std::vector<std::pair<QString, QString>> result = [] {
        std::vector<std::pair<QString, QString>> pairs;
        QRandomGenerator rng(13);
        for (int i = 0; i < 50; ++i)
            pairs.emplace_back(russianStems()[rng.bounded(3000)],
                               russianStems()[rng.bounded(3000)]);
        return pairs;
    }();
    return result;
}

// Paragraphs of words with links; each holds one of the phrases in some form.
QString russianPage(qsizetype size) {
    QString text = "<html><body>";
    QRandomGenerator rng(12);
    while (text.size() < size) {
        text += "<p>";
        for (int k = 0, n = 20 + rng.bounded(40); k < n; ++k)
            text += russianWord(rng, russianStems()[rng.bounded(3000)]) +
                    (rng.bounded(10) == 0 ? ", " : " ");
        const auto& [first, second] = phrases()[std::size_t(rng.bounded(50))];
        text += russianWord(rng, first) + " " + russianWord(rng, second);
        text += " <a href=\"/page.html\">" + russianStems()[rng.bounded(3000)] + "</a></p>\n";
    }
    return text;
}

// The fifty phrases in some form, and fifty that the page never holds.
QStringList russianKeys() {
    QStringList keys;
    QRandomGenerator rng(14);
    for (const auto& [first, second] : phrases()) {
        keys << russianWord(rng, first) + " " + russianWord(rng, second);
        keys << "ж" + russianWord(rng, first) + " " + russianWord(rng, second);
    }
    return keys;
}

// The scan of a Cyrillic page with 100 keyword lines, plain or with word forms; arg: MB.
void BM_ScanCyrillicPage(benchmark::State& state, bool wordForms) {
    const QString text = russianPage(state.range(0) << 20);
    const QStringList keys = russianKeys();
    KeywordScan scan({.wordForms = wordForms});
    std::size_t found = 0;
    for (auto _ : state)
        found = scan.hits(keys, text).size();
    state.counters["keys found"] = double(found);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The scan of the same page as a site visit does it: the hits, and the words around each of them;
// arg: MB.
void BM_ScanCyrillicPageWithWordsAround(benchmark::State& state, MatchOptions options) {
    const QString text = russianPage(state.range(0) << 20);
    const QStringList keys = russianKeys();
    KeywordScan scan(options);
    std::size_t shown = 0;
    for (auto _ : state) {
        PageText page(text);
        for (const KeywordScan::Hit& hit : scan.hits(keys, page))
            shown += hitContext(page.markup(), hit.at, hit.length).size();
    }
    benchmark::DoNotOptimize(shown);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_RunOverBlankAndCachedLines(benchmark::State& state) {
    constexpr int Lines = 10000;
    LoopbackServer site([](const RecordedRequest&) { return ScriptedResponse::ok("<p>word</p>"); });
    QTemporaryDir folder;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    for (auto _ : state) {
        RecordingWindow window;
        window.keywords = {"word"};
        window.limit = 1;
        for (int i = 0; i < Lines; ++i)
            window.urls << (i % 2 ? QString() : site.origin() + "/");
        window.start(settings);
        if (!window.waitForEnd(600000))
            state.SkipWithError("the run did not end");
    }
    state.counters["time_per_line"] = benchmark::Counter(
        Lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same 10,000 lines through the command line, records to /dev/null, process start included.
void BM_CliOverBlankAndCachedLines(benchmark::State& state) {
    constexpr int Lines = 10000;
    LoopbackServer site([](const RecordedRequest&) { return ScriptedResponse::ok("<p>word</p>"); });
    QTemporaryDir folder;
    QFile urls(folder.filePath("urls.txt"));
    QFile keys(folder.filePath("keys.txt"));
    if (!urls.open(QIODevice::WriteOnly) || !keys.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot write the input files");
    for (int i = 0; i < Lines; ++i)
        urls.write(i % 2 ? "\n" : (site.origin() + "/\n").toUtf8());
    urls.close();
    keys.write("word\n");
    keys.close();
    for (auto _ : state) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        cli.setStandardErrorFile(QProcess::nullDevice());
        cli.start(QStringLiteral(SITEKEYS_CLI),
                  {"-q", "-l", "1", "-k", keys.fileName(), urls.fileName()});
        if (!cli.waitForFinished(600000) || cli.exitCode() != 0)
            state.SkipWithError("the command line did not finish");
    }
    state.counters["time_per_line"] = benchmark::Counter(
        Lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_OneSearchOverPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanCyrillicPage, plain, false)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanCyrillicPage, wordForms, true)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanCyrillicPageWithWordsAround, plain, MatchOptions{})
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanCyrillicPageWithWordsAround, wordForms, MatchOptions{.wordForms = true})
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanCyrillicPageWithWordsAround, visibleText,
                  MatchOptions{.visibleText = true})
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunOverBlankAndCachedLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_CliOverBlankAndCachedLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
