// Page decoding of a 1 MB page: the UTF-8 check alone, and the whole decoding of a page in UTF-8
// that declares no charset, of one in Windows-1251 and one in KOI8-R that declare their charsets,
// and of one in UTF-8 that declares it, whose words mix Cyrillic and Latin letters at random.
#include "scraper/PageFetch.h"
#include "text/CodePage.h"
#include "text/Utf8.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// The fixed seed gives the same text at each call, so the pages built from it differ in their
// declaration and encoding but not in their words.
QString megabyteOfText() {
    QString text;
    QRandomGenerator rng(7);
    const QString words[] = {
        "эпиляция", "воском",      "салон",     "price",    "<a href=\"/x.html\">",
        "</a>",     "мезотерапия", "контурная", "пластика", "<p>"};
    // The size counts UTF-16 units, not bytes. A Cyrillic letter takes two bytes in UTF-8 and one
    // in the single-byte code pages, so the UTF-8 page is the larger one in bytes.
    while (text.size() < (1 << 20))
        text += words[rng.bounded(int(std::size(words)))] + u' ';
    return text;
}

const QByteArray& utf8Page() {
    // Built at the first call and kept, so later calls cost next to nothing beside the decoding.
    static const QByteArray bytes = ("<meta charset=\"utf-8\">" + megabyteOfText()).toUtf8();
    return bytes;
}

const QByteArray& cp1251Page() {
    static const QByteArray bytes = windows1251().encode(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">" +
        megabyteOfText());
    return bytes;
}

const QByteArray& koi8rPage() {
    static const QByteArray bytes = SingleByteCodec("KOI8-R").encode(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">" +
        megabyteOfText());
    return bytes;
}

const QByteArray& mixedLettersUtf8Page() {
    static const QByteArray bytes = [] {
        QString text = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
        QRandomGenerator rng(8);
        const QString letters = "абвгдежзийклмнопрстуфхцчшщыэюяabcdefghijklmnopqrstuvwxyz";
        while (text.size() < (1 << 20)) {
            // The length is drawn once per word: 4 plus 0 to 6 gives 4 to 10 letters.
            for (int k = 0, n = 4 + rng.bounded(7); k < n; ++k)
                text += letters[rng.bounded(int(letters.size()))];
            text += u' ';
        }
        return text.toUtf8();
    }();
    return bytes;
}

void BM_Utf8Check(benchmark::State& state) {
    // Keeps the compiler from dropping a call whose result is not used.
    for (auto _ : state)
        benchmark::DoNotOptimize(isMultiByteUtf8(utf8Page()));
    // Counts encoded input bytes, so the reported throughput is per byte of page and not per
    // character.
    state.SetBytesProcessed(state.iterations() * utf8Page().size());
}

void BM_DecodeUndeclaredUtf8Page(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePage(utf8Page(), "text/html"));
    state.SetBytesProcessed(state.iterations() * utf8Page().size());
}

void BM_DecodeDeclaredCp1251Page(benchmark::State& state) {
    // The content type passed in names no charset, so windows-1251 is declared only in the page's
    // own meta tag.
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePage(cp1251Page(), "text/html"));
    state.SetBytesProcessed(state.iterations() * cp1251Page().size());
}

void BM_DecodeDeclaredKoi8rPage(benchmark::State& state) {
    // As with the Windows-1251 page, the charset is found only in the markup.
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePage(koi8rPage(), "text/html"));
    state.SetBytesProcessed(state.iterations() * koi8rPage().size());
}

void BM_DecodeDeclaredMixedLettersUtf8Page(benchmark::State& state) {
    // Letters are drawn from both alphabets within one word, unlike the real words of the other
    // pages.
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePage(mixedLettersUtf8Page(), "text/html"));
    state.SetBytesProcessed(state.iterations() * mixedLettersUtf8Page().size());
}

} // namespace

BENCHMARK(BM_Utf8Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUndeclaredUtf8Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDeclaredCp1251Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDeclaredKoi8rPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDeclaredMixedLettersUtf8Page)->Unit(benchmark::kMillisecond);
