// Keyword lines with operators over the site farm (50 sites, 10 pages each): 100 lines of one to
// three of the pages' words (a third with a minus word, a tenth in quotes, a tenth with
// alternatives) with operators, against the same words as plain lines without; 1,000 such lines
// against 10; and the page scan alone over 1 MB and 8 MB pages. Rounds interleave the runs; each
// ratio is taken within a round and the median reported.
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

Lines lines(const QStringList& words, int count) {
    QRandomGenerator rng(7);
    Lines made;
    const auto word = [&] { return words[rng.bounded(int(words.size()))]; };
    for (int k = 0; k < count; ++k) {
        const int n = 1 + rng.bounded(3);
        QStringList chosen;
        for (int w = 0; w < n; ++w)
            chosen << word();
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

double runSeconds(const SiteFarm& farm, const QStringList& keywords, bool operators) {
    QTemporaryDir folder;
    RecordingWindow window;
    window.urls = farm.urls;
    window.keywords = keywords;
    window.limit = SiteFarm::Limit;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    settings.keyOperators = operators;
    return secondsOfRun(window, settings);
}

double scanMsPerMb(const QString& page, const QStringList& keywords) {
    KeywordScan scan({false, false, true});
    (void)scan.hits(keywords, page); // the lines read, the stems met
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
    for (int round = 0; round < Rounds; ++round) {
        const double plain = runSeconds(farm, hundred.plain, false);
        const double withOperators = runSeconds(farm, hundred.operators, true);
        const double tenLines = runSeconds(farm, ten.operators, true);
        const double thousandLines = runSeconds(farm, thousand.operators, true);
        onOff.push_back(withOperators / plain);
        thousandTen.push_back(thousandLines / tenLines);
        std::printf("round %d: 100 plain lines %.3f s, with operators %.3f s; 10 lines %.3f s, "
                    "1,000 lines %.3f s\n",
                    round + 1, plain, withOperators, tenLines, thousandLines);
    }
    std::printf("farm run, 100 lines with operators / plain: %.2f\n", median(onOff));
    std::printf("farm run, 1,000 lines / 10 with operators: %.2f\n", median(thousandTen));
    QString page;
    const QString farmPage = QString::fromUtf8(farm.pages[1].at("/"));
    while (page.size() < 512 * 1024)
        page += farmPage;
    const QString big = page.repeated(8);
    std::printf("page scan with operators, 100 lines: %.2f ms per MB at 1 MB, %.2f at 8 MB\n",
                scanMsPerMb(page, hundred.operators), scanMsPerMb(big, hundred.operators));
    return 0;
}
