#pragma once

#include "text/Failure.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class BrowserProcess;

// What a page is opened with in the browser: as the run fetched it.
struct RenderRequest {
    QString url; // where the fetch's redirects led
    QString userAgent;
    // Name and value: those the run holds for the page's host.
    std::vector<std::pair<QString, QString>> cookies;
    bool checkCertificates = true;
    int budgetMs = 10000; // for the load and a quiet spell of the network
};

// One headless browser (chromium-headless-shell) driven over the DevTools protocol: render() opens
// a page in a tab of its own, in a browser context of its own (cookies kept apart), and gives the
// DOM as HTML once the page has loaded and its network has been quiet for a short spell, or at the
// budget's end whatever the page still does (a script that never ends is cut off). Dialogs are
// dismissed. Several threads may render at once, each in its tab. Throws Failure when the browser
// cannot start; render() throws BrowserGone when the browser has died, Failure when the page
// cannot be rendered (the browser stays usable).
class Browser {
public:
    static constexpr const char* Program = "chromium-headless-shell";

    // The browser has died: no render will work in it again.
    struct Gone : Failure {
        using Failure::Failure;
    };

    explicit Browser(const QString& program = QString::fromLatin1(Program));
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();

    // keepGoing runs every few tens of milliseconds while the render waits; what it throws ends
    // the render (the tab is closed) and comes out of it.
    [[nodiscard]] QString render(const RenderRequest& request,
                                 const std::function<void()>& keepGoing);

private:
    using Clock = std::chrono::steady_clock;
    struct Deadline {
        Clock::time_point at;
        const std::function<void()>& keepGoing;
    };

    // Sends a command (to the browser, or to a tab's session) and waits for its reply's result;
    // throws Failure for an error reply or when the deadline passes, Gone when the browser is.
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& session,
                     const Deadline& deadline);
    // Sends a command and gives its id; throws Gone when the browser is.
    int send(const QString& method, const QJsonObject& params, const QString& session);
    // Sends a command without waiting for its reply.
    void post(const QString& method, const QJsonObject& params, const QString& session);
    // Waits for an event of the session that isDone accepts, answering dialogs meanwhile; false
    // when the deadline passes first.
    bool waitForEvent(const QString& session, const std::function<bool(const QJsonObject&)>& isDone,
                      const Deadline& deadline);
    QString renderIn(const QString& session, const RenderRequest& request,
                     const std::function<void()>& keepGoing);
    void readReplies(); // the reader thread

    std::unique_ptr<BrowserProcess> process_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int nextId_ = 1;                                     // guarded by mutex_
    std::map<int, QJsonObject> replies_;                 // guarded by mutex_
    std::map<QString, std::vector<QJsonObject>> events_; // by session; guarded by mutex_
    bool gone_ = false;                                  // guarded by mutex_
};
