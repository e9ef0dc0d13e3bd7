// Keyword lines with operators over the site farm (50 sites, 10 pages each): 100 lines of one to
// three words (a tenth of the lines of the pages' words; a third with a minus word, a tenth in
// quotes, a tenth with alternatives) with operators, against the same words as plain lines without;
// 1,000 such lines against 10; and the page scan alone over 1 MB and 8 MB pages. Rounds interleave
// the runs; each ratio is taken within a round and the median reported.
#include "bench/BenchSupport.h"
#include "bench/SiteFarm.h"
#include "scraper/match/KeywordScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rounds = 5;

// Words of the farm's pages (any farm page's paragraph words).
QStringList pageWords(const SiteFarm& farm) {
    QStringList words;
    const QString page = QString::fromUtf8(farm.pages[1].at("/"));
    for (const QString& word : page.split(QRegularExpression("[^\\p{L}]+"), Qt::SkipEmptyParts))
        if (word.size() >= 4 && !words.contains(word))
            words << word;
    return words;
}

struct Lines {
    QStringList plain;
    QStringList operators;
};

// As the farm's own keyword lines: a tenth of the lines of the pages' words, the others of words
// no page has.
Lines lines(const QStringList& words, int count) {
    QRandomGenerator rng(7);
    Lines made;
    const auto word = [&] { return words[rng.bounded(int(words.size()))]; };
    for (int k = 0; k < count; ++k) {
        const int n = 1 + rng.bounded(3);
        QStringList chosen;
        for (int w = 0; w < n; ++w)
            chosen << (k % 10 == 0 ? word() : word() + QStringLiteral("ость"));
        made.plain << chosen.join(u' ');
        QString line;
        if (k % 10 == 1)
            line = '"' + chosen.join(u' ') + '"';
        else if (k % 10 == 2)
            line = '(' + chosen.join(QStringLiteral(" | ")) + ')';
        else
            line = chosen.join(u' ');
        if (k % 3 == 0)
            line += QStringLiteral(" -") + word();
        made.operators << line;
    }
    return made;
}

struct Run {
    double seconds = 0;
    std::size_t hits = 0; // keys found, page by page
};

Run run(const SiteFarm& farm, const QStringList& keywords, bool operators) {
    QTemporaryDir folder;
    RecordingWindow window;
    window.urls = farm.urls;
    window.keywords = keywords;
    window.limit = SiteFarm::Limit;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    settings.keyOperators = operators;
    Run done{secondsOfRun(window, settings)};
    for (const RunEvent& event : window.events)
        if (const auto* line = std::get_if<LineFinished>(&event.what))
            done.hits += line->hits.size();
    return done;
}

// The scan of a page for the lines, per MB, once the lines are read and the page's stems met.
double scanMsPerMb(const QString& page, const QStringList& keywords, bool operators = true) {
    KeywordScan scan({false, false, operators});
    (void)scan.hits(keywords, page);
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        (void)scan.hits(keywords, page);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times) / (double(page.size()) * 2 / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    keepToTwoProcessors(); // before any thread starts
    QCoreApplication app(argc, argv);
    const SiteFarm farm;
    const QStringList words = pageWords(farm);
    const Lines hundred = lines(words, 100);
    const Lines ten = lines(words, 10);
    const Lines thousand = lines(words, 1000);
    std::vector<double> onOff, thousandTen;
    std::size_t hitsPlain = 0, hitsOperators = 0, hitsTen = 0, hitsThousand = 0;
    for (int round = 0; round < Rounds; ++round) {
        const Run plain = run(farm, hundred.plain, false);
        const Run withOperators = run(farm, hundred.operators, true);
        const Run tenLines = run(farm, ten.operators, true);
        const Run thousandLines = run(farm, thousand.operators, true);
        onOff.push_back(withOperators.seconds / plain.seconds);
        thousandTen.push_back(thousandLines.seconds / tenLines.seconds);
        hitsPlain = plain.hits;
        hitsOperators = withOperators.hits;
        hitsTen = tenLines.hits;
        hitsThousand = thousandLines.hits;
        std::printf("round %d: 100 plain lines %.3f s, with operators %.3f s; 10 lines %.3f s, "
                    "1,000 lines %.3f s\n",
                    round + 1, plain.seconds, withOperators.seconds, tenLines.seconds,
                    thousandLines.seconds);
    }
    std::printf("farm run, 100 lines with operators / plain: %.2f (keys found on pages: %zu / "
                "%zu)\n",
                median(onOff), hitsOperators, hitsPlain);
    std::printf("farm run, 1,000 lines / 10 with operators: %.2f (keys found on pages: %zu / "
                "%zu)\n",
                median(thousandTen), hitsThousand, hitsTen);
    QString page;
    const QString farmPage = QString::fromUtf8(farm.pages[1].at("/"));
    while (page.size() < 512 * 1024)
        page += farmPage;
    const QString big = page.repeated(8);
    std::printf("page scan with operators, 100 lines: %.2f ms per MB at 1 MB, %.2f at 8 MB; "
                "10 lines %.2f and 1,000 lines %.2f at 1 MB; the plain lines without operators "
                "%.2f at 1 MB\n",
                scanMsPerMb(page, hundred.operators), scanMsPerMb(big, hundred.operators),
                scanMsPerMb(page, ten.operators), scanMsPerMb(page, thousand.operators),
                scanMsPerMb(page, hundred.plain, false));
    return 0;
}
