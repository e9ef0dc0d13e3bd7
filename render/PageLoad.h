#pragma once

#include "render/DevToolsConnection.h"

#include <QString>

#include <stop_token>
#include <utility>
#include <vector>

// A tab of the browser: its browser context (cookies kept apart), its target (also the id of its
// main frame) and the session it is driven through.
struct BrowserTab {
    QString context;
    QString target;
    QString session;
};

// A page to open in a tab.
struct RenderRequest {
    QString url; // where the fetch's redirects led
    // The page as fetched and read: the browser is answered with it (in UTF-8) rather than asking
    // the site again, so that it reads the page in the charset the run decided. Empty: the browser
    // asks the site.
    QString html;
    // Name and value: those the run holds for the page's host.
    std::vector<std::pair<QString, QString>> cookies;
    int budgetMs = 10000; // of real time, for the load and the page's settling
    // Of the page's own time: its timers run as soon as nothing else is to be done, so that
    // content a timer adds seconds after the load is there in no real time; while its requests
    // are in flight, its time stands still.
    int scriptTimeMs = 5000;
};

// A page as the browser shows it.
struct RenderedPage {
    QString dom;
    // The page had not settled (its scripts still ran, or its requests were in flight) at the
    // real-time budget's end, when it was read as it stood.
    bool cutOff = false;
};

// One page loaded in a tab: the page is opened, then waited for until it has loaded and settled
// (its own time spent, no request in flight, a short quiet spell) or the budget ends (a script
// that never ends is cut off), and its DOM read. A stop requested ends it with Stopped.
[[nodiscard]] RenderedPage loadPage(DevToolsConnection& connection, const BrowserTab& tab,
                                    const RenderRequest& request, std::stop_token stop);
