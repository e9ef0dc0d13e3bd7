/*
 * Decides whether a fetched page needs a browser and, if so, renders it in the calling visit's
 * tab. The visits share one browser, whose state is guarded by the mutex, while rendering itself
 * runs outside the lock, so visits do not wait for each other's pages there. A browser found gone
 * is dropped and the same page tried again, until a page is read, another failure or a stop ends
 * it, or no browser is left.
 */
#include "scraper/PageRendering.h"

#include "scraper/match/ScriptShell.h"

namespace {

// A browser that died is started once more.
constexpr int MostStarts = 2;

} // namespace

PageRendering::PageRendering(JavaScript mode, bool checkCertificates, int scriptTimeMs,
                             QString program)
    : mode_(mode), checkCertificates_(checkCertificates), scriptTimeMs_(scriptTimeMs),
      program_(std::move(program)) {}

PageRendering::~PageRendering() = default;

bool PageRendering::wants(QStringView html) const {
    switch (mode_) {
    case JavaScript::Never:
        return false;
    case JavaScript::Always:
        return true;
    case JavaScript::Auto:
        return looksScriptFilled(html);
    }
    return false;
}

std::shared_ptr<Browser> PageRendering::browser(Outcome& outcome) {
    // Held while the browser starts, so that visits arriving together wait for that one instead of
    // starting their own.
    const std::lock_guard lock(mutex_);
    // Once given up this returns null and leaves outcome untouched, so only one page carries the
    // news.
    if (browser_ || givenUp_)
        return browser_;
    if (starts_ < MostStarts) {
        ++starts_;
        try {
            browser_ = std::make_shared<Browser>(program_);
            return browser_;
        } catch (const Failure& failure) {
            lastProblem_ = failure.message();
        }
    }
    givenUp_ = true; // one that never started is not tried again
    outcome.failure = lastProblem_;
    outcome.browserLost = true;
    return nullptr;
}

void PageRendering::Tab::close() {
    // The pointer doubles as the mark of an open tab, so closing twice does nothing.
    if (browser_)
        browser_->closeTab(tab_);
    browser_.reset();
}

PageRendering::Outcome PageRendering::render(Tab& tab, const QString& url, const QString& html,
                                             const QString& userAgent,
                                             std::vector<std::pair<QString, QString>> cookies,
                                             std::stop_token stop) {
    Outcome outcome;
    // Built once, outside the loop: the cookies are moved in, and a second pass needs them again.
    RenderRequest request{url, html, std::move(cookies)};
    request.scriptTimeMs = scriptTimeMs_;
    for (;;) {
        const std::shared_ptr<Browser> browser = this->browser(outcome);
        if (!browser)
            return outcome;
        try {
            // A tab belongs to the browser that opened it, so one from an earlier browser is
            // replaced.
            if (tab.browser_ != browser) {
                tab.close();
                tab.tab_ = browser->openTab({userAgent, checkCertificates_}, stop);
                tab.browser_ = browser;
            }
            RenderedPage page = browser->render(tab.tab_, request, stop);
            outcome.dom = std::move(page.dom);
            if (page.cutOff)
                outcome.unfinishedAfterS = request.budgetMs / 1000;
            return outcome;
        } catch (const Browser::Gone& gone) {
            tab.close();
            outcome.failure = gone.message();
            const std::lock_guard lock(mutex_);
            lastProblem_ = gone.message();
            // Another visit may have replaced the dead browser already; resetting then would drop
            // the new one and cost a start.
            if (browser_ == browser)
                browser_.reset(); // the next page (this one first) starts it again, once
        } catch (const Failure& failure) {
            tab.close(); // the next page gets a fresh one
            outcome.failure = failure.message();
            return outcome;
        } catch (const Browser::Stopped&) {
            tab.close(); // the page may still be busy in it
            return outcome;
        }
    }
}
