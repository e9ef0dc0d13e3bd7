#include "scraper/SiteVisit.h"

#include "links/SiteLinks.h"
#include "scraper/FoundKeys.h"
#include "scraper/PageFetch.h"
#include "text/Failure.h"
#include "text/StrUtils.h"

SiteVisit::SiteVisit(VisitRun& run, TSslHttpCli& http, TStringList& siteLinks,
                     const TStringList& priorityMarkers, KeywordScan& scan)
    : run_(run), http_(http), siteLinks_(siteLinks), priorityMarkers_(priorityMarkers),
      scan_(scan) {}

SiteVisit::Outcome SiteVisit::visit(const QString& url) {
    Outcome outcome;
    run_.checkStop(); // before a site
    run_.log(QStringLiteral("Загружаем сайт: ") + url);
    siteLinks_.clear();
    try {
        const QString startPage = fetch(url); // stop check inside the fetch
        if (run_.pageLimit() > 1)
            CollectSiteLinks(ExtractHost(url), startPage, siteLinks_, priorityMarkers_);
        ScanKeywords(startPage, outcome.found);
        scanFurtherPages(outcome.found);
        outcome.found = replaceLineBreaks(outcome.found, {});
    } catch (const std::exception& failure) {
        run_.waitAfterFailure();
        logFailure(failureMessage(failure));
        outcome.failed = true;
    }
    return outcome;
}

void SiteVisit::scanFurtherPages(QString& found) {
    const int limit = run_.pageLimit();
    for (int p = 1; p <= limit - 1; ++p) {
        if (siteLinks_.count() < p)
            break;
        const QString link = siteLinks_[p - 1];
        run_.checkStop(); // before a further page
        run_.log(QStringLiteral("и страницу: ") + link);
        try {
            ScanKeywords(fetch(link), found); // stop check inside the fetch
        } catch (const std::exception& failure) {
            run_.waitAfterFailure();
            logFailure(failureMessage(failure));
        }
    }
}

QString SiteVisit::fetch(const QString& url) {
    return fetchPage(http_, url, [this] {
        run_.checkStop();
        run_.startKeywordLinesRead();
    });
}

void SiteVisit::ScanKeywords(const QString& pageText, QString& found) {
    const QStringList hits = scan_.hits(run_.keywordLines(), pageText);
    if (hits.isEmpty())
        return;
    run_.logHits(hits);
    for (const QString& key : hits)
        found = AddFoundKey(found, key);
}

void SiteVisit::logFailure(const QString& message) {
    run_.log(QStringLiteral("Ошибка: ") + replaceLineBreaks(message, u" "));
}
