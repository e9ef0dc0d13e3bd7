#pragma once

#include "render/Browser.h"
#include "run/JavaScript.h"
#include "run/RunEvents.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The browser of a run, shared by its site visits: started on the first page that needs it and
// ended with the run. One that cannot start is given up for the run; one that dies is started
// again once, then given up. Each site visit renders its pages in a tab of its own. Thread-safe.
class PageRendering {
public:
    // A site visit's tab: opened on its first rendered page, closed with the visit (or after a
    // page that failed in it). For one thread.
    class Tab {
    public:
        Tab() = default;
        Tab(const Tab&) = delete;
        Tab& operator=(const Tab&) = delete;
        ~Tab() { close(); }

    private:
        friend class PageRendering;
        void close();

        std::shared_ptr<Browser> browser_;
        Browser::Tab tab_;
    };

    // scriptTimeMs: the page's own time its scripts get (RenderRequest::scriptTimeMs).
    PageRendering(JavaScript mode, bool checkCertificates, int scriptTimeMs,
                  QString program = QString::fromLatin1(Browser::Program));
    PageRendering(const PageRendering&) = delete;
    PageRendering& operator=(const PageRendering&) = delete;
    ~PageRendering();

    // Whether a page fetched as html is to be rendered.
    [[nodiscard]] bool wants(QStringView html) const;

    struct Outcome {
        std::optional<QString> dom; // the rendered page, or none: read the fetched one
        // The page was read at the budget's end, its scripts unfinished: the budget in seconds.
        int unfinishedAfterS = 0;
        FailureMessage failure; // why this page has none; none when the browser was given up before
        bool browserLost = false; // the browser is given up for the run, as of this page
    };
    // The page at url rendered in the visit's tab from html, the page as the run's client fetched
    // and read it. A stop requested ends it with no page and no failure: the caller's next check
    // point ends the visit.
    [[nodiscard]] Outcome render(Tab& tab, const QString& url, const QString& html,
                                 const QString& userAgent,
                                 std::vector<std::pair<QString, QString>> cookies,
                                 std::stop_token stop);

private:
    // The browser, started if need be; none once given up. Giving it up is news for this page
    // (outcome's failure and browserLost).
    std::shared_ptr<Browser> browser(Outcome& outcome);

    JavaScript mode_;
    bool checkCertificates_;
    int scriptTimeMs_;
    QString program_;
    std::mutex mutex_;
    std::shared_ptr<Browser> browser_; // guarded by mutex_
    int starts_ = 0;                   // guarded by mutex_
    bool givenUp_ = false;             // guarded by mutex_
    QString lastProblem_;              // why the browser last failed; guarded by mutex_
};
