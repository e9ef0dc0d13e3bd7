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
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

class BrowserProcess;

// How a tab opens pages: as the run's client fetches them.
struct TabSettings {
    QString userAgent;
    bool checkCertificates = true;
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
    struct Gone : Failure {
        using Failure::Failure;
    };

    explicit Browser(const QString& program = QString::fromLatin1(Program));
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();

    struct Tab {
        QString context;
        QString target; // also the id of its main frame
        QString session;
    };

    // keepGoing runs every few milliseconds while a call waits; what it throws comes out of it.
    [[nodiscard]] Tab openTab(const TabSettings& settings, const std::function<void()>& keepGoing);
    // The tab and its browser context go, whatever its page still does.
    void closeTab(const Tab& tab);
    [[nodiscard]] RenderedPage render(const Tab& tab, const RenderRequest& request,
                                      const std::function<void()>& keepGoing);

private:
    using Clock = std::chrono::steady_clock;
    struct Deadline {
        Clock::time_point at;
        const std::function<void()>& keepGoing;
    };

    struct Command {
        QString method;
        QJsonObject params;
    };

    // Sends a command (to the browser, or to a tab's session) and waits for its reply's result;
    // throws Failure for an error reply or when the deadline passes, Gone when the browser is.
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& session,
                     const Deadline& deadline);
    // Sends the commands at once and waits for all their replies, as call().
    void callAll(const std::vector<Command>& commands, const QString& session,
                 const Deadline& deadline);
    // The result of the command sent with the id, as call().
    QJsonObject reply(int id, const QString& method, const Deadline& deadline);
    // The result of the command sent with the id if its reply has come, as call(); none yet.
    std::optional<QJsonObject> replyIfCome(int id, const QString& method);
    // Answers a request the page's session paused (Fetch.requestPaused): the page's document with
    // html, anything else from the network.
    void answerPaused(const QJsonObject& event, const RenderRequest& request,
                      const QString& session);
    // The reply to the command sent with the id is not waited for.
    void forget(int id);
    // Sends a command and gives its id; throws Gone when the browser is.
    int send(const QString& method, const QJsonObject& params, const QString& session);
    // Sends a command without waiting for its reply.
    void post(const QString& method, const QJsonObject& params, const QString& session);
    // Hands the session's events to onEvent, answering dialogs meanwhile, until isDone says so
    // (asked after the events that have come and every few milliseconds); false when the deadline
    // passes first.
    bool waitUntil(const QString& session, const std::function<void(const QJsonObject&)>& onEvent,
                   const std::function<bool()>& isDone, const Deadline& deadline);
    void readReplies(); // the reader thread

    std::unique_ptr<BrowserProcess> process_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int nextId_ = 1;                     // guarded by mutex_
    std::map<int, QJsonObject> replies_; // guarded by mutex_
    std::set<int> unwanted_;             // replies dropped as they come; guarded by mutex_
    std::map<QString, std::vector<QJsonObject>> events_; // by session; guarded by mutex_
    bool gone_ = false;                                  // guarded by mutex_
};
