#pragma once

#include "http/TSslHttpCli.h"
#include "scraper/KeywordScan.h"
#include "text/TStringList.h"

#include <QString>
#include <QStringList>

// What a site visit needs of the run it belongs to. A run of one site at a time answers with
// hand-offs to the window at the moment they are asked; a visit among several keeps its log
// lines for release in URL-line order and reads the keyword lines and page limit once.
class VisitRun {
public:
    virtual ~VisitRun() = default;

    virtual void log(const QString& text) = 0;
    // The "Найден ключ: " lines of one page, in order.
    virtual void logHits(const QStringList& keys) = 0;
    // Called once a page's request has returned: the keyword lines for that page may be read
    // from here on, while the page is decoded. Nothing the window shows happens in between, so
    // the lines are those the window holds when keywordLines() takes them.
    virtual void startKeywordLinesRead() = 0;
    [[nodiscard]] virtual QStringList keywordLines() = 0;
    [[nodiscard]] virtual int pageLimit() = 0;
    // A stop check point: waits while a pause is requested, throws StopRequested after a stop.
    virtual void checkStop() = 0;
    // The wait after a failed fetch, ended early by a stop.
    virtual void waitAfterFailure() = 0;
};

// One site visit: from the stop check before the site to its last further page. It works with
// the client (its body buffer and cookie hooks attached), the site link list and the keyword
// scan it is given; the priority markers are only read.
class SiteVisit {
public:
    struct Outcome {
        QString found; // as it stood when the visit ended, line breaks removed when it succeeded
        bool failed = false; // the site-level region caught a failure
    };

    SiteVisit(VisitRun& run, TSslHttpCli& http, TStringList& siteLinks,
              const TStringList& priorityMarkers, KeywordScan& scan);

    // Throws StopRequested when the run stops at one of the visit's check points.
    [[nodiscard]] Outcome visit(const QString& url);

private:
    void scanFurtherPages(QString& found);
    void ScanKeywords(const QString& pageText, QString& found);
    QString fetch(const QString& url);
    void logFailure(const QString& message);

    VisitRun& run_;
    TSslHttpCli& http_;
    TStringList& siteLinks_;
    const TStringList& priorityMarkers_;
    KeywordScan& scan_;
};
