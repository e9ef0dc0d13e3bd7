#pragma once

#include "render/DevToolsConnection.h"
#include "render/PageLoad.h"

#include <QString>

#include <memory>
#include <stop_token>

class BrowserProcess;

// How a tab opens pages: as the run's client fetches them.
struct TabSettings {
    QString userAgent;
    bool checkCertificates = true;
};

// One headless browser (chromium-headless-shell) driven over the DevTools protocol. A tab is
// opened in a browser context of its own (cookies kept apart) and renders pages one after the
// other: render() gives the DOM as HTML once the page has loaded and settled (its own time spent,
// no request in flight, and a short quiet spell), or at the budget's end whatever the page still
// does (a script that never ends is cut off). Dialogs are dismissed. Several threads
// may render at once, each in a tab of its own. Throws Failure when the browser cannot start;
// openTab() and render() throw Gone when the browser has died, Failure when the page cannot be
// rendered (the browser stays usable; the tab is best closed).
class Browser {
public:
    static constexpr const char* Program = "chromium-headless-shell";

    // The browser has died: no render will work in it again.
    using Gone = DevToolsConnection::Gone;
    // A call ended by the stop passed to it.
    using Stopped = DevToolsConnection::Stopped;
    using Tab = BrowserTab;

    explicit Browser(const QString& program = QString::fromLatin1(Program));
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();

    // A stop requested ends a call with Stopped.
    [[nodiscard]] Tab openTab(const TabSettings& settings, std::stop_token stop);
    // The tab and its browser context go, whatever its page still does.
    void closeTab(const Tab& tab);
    [[nodiscard]] RenderedPage render(const Tab& tab, const RenderRequest& request,
                                      std::stop_token stop);

private:
    std::unique_ptr<BrowserProcess> process_;
    std::unique_ptr<DevToolsConnection> connection_;
};
