#include "render/Browser.h"

#include "render/BrowserProcess.h"
#include "render/PageActivity.h"
#include "text/SystemInfo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long the browser may take to answer its first command, and an ordinary one.
constexpr auto StartTime = 20s;
constexpr auto CommandTime = 5s;
// How often a wait looks at keepGoing, and how often one for a page to settle looks at the page.
constexpr auto Tick = 50ms;
constexpr auto SettleTick = 10ms;
// A page has settled once nothing has started or ended for this long after its load and after
// its own time was spent.
constexpr auto QuietSpell = 50ms;

// A URL as a Fetch domain pattern matching itself alone: its wildcards escaped.
QString exactPattern(QString url) {
    return url.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'*', QStringLiteral("\\*"))
        .replace(u'?', QStringLiteral("\\?"));
}
const std::function<void()> nothingToCheck = [] {};

} // namespace

Browser::Browser(const QString& program) : process_(std::make_unique<BrowserProcess>(program)) {
    reader_ = std::thread([this] { readReplies(); });
    try {
        call(QStringLiteral("Browser.getVersion"), {}, {},
             {Clock::now() + StartTime, nothingToCheck});
    } catch (...) {
        process_->kill();
        reader_.join();
        throw;
    }
}

Browser::~Browser() {
    post(QStringLiteral("Browser.close"), {}, {});
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 1s, [this] { return gone_; });
    }
    process_->kill();
    reader_.join();
}

void Browser::readReplies() {
    nameThisThread("sitekeys-browser");
    QByteArray pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(process_->replies(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\0')) >= 0) {
            const QJsonObject message = QJsonDocument::fromJson(pending.first(end)).object();
            pending.remove(0, end + 1);
            const std::lock_guard lock(mutex_);
            if (!message.contains(QLatin1String("id"))) {
                // Events of open tabs only: nothing waits for the browser's own or a closed tab's.
                const auto tab = events_.find(message.value(QLatin1String("sessionId")).toString());
                if (tab != events_.end())
                    tab->second.push_back(message);
            } else if (const int id = message.value(QLatin1String("id")).toInt();
                       !unwanted_.erase(id)) {
                replies_[id] = message;
            }
        }
        arrived_.notify_all();
    }
    {
        const std::lock_guard lock(mutex_);
        gone_ = true;
    }
    arrived_.notify_all();
}

int Browser::send(const QString& method, const QJsonObject& params, const QString& session) {
    int id;
    {
        const std::lock_guard lock(mutex_);
        if (gone_)
            throw Gone(QStringLiteral("браузер завершился"));
        id = nextId_++;
    }
    QJsonObject message{{QStringLiteral("id"), id},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (!session.isEmpty())
        message.insert(QStringLiteral("sessionId"), session);
    if (!process_->send(QJsonDocument(message).toJson(QJsonDocument::Compact)))
        throw Gone(QStringLiteral("браузер завершился"));
    return id;
}

void Browser::post(const QString& method, const QJsonObject& params, const QString& session) {
    try {
        forget(send(method, params, session));
    } catch (const Gone&) {
        // nothing waits for its reply: the next call finds the browser gone
    }
}

QJsonObject Browser::call(const QString& method, const QJsonObject& params, const QString& session,
                          const Deadline& deadline) {
    return reply(send(method, params, session), method, deadline);
}

void Browser::callAll(const std::vector<Command>& commands, const QString& session,
                      const Deadline& deadline) {
    std::vector<int> ids;
    for (const Command& command : commands)
        ids.push_back(send(command.method, command.params, session));
    std::size_t answered = 0;
    try {
        for (; answered < ids.size(); ++answered)
            (void)reply(ids[answered], commands[answered].method, deadline);
    } catch (...) {
        for (std::size_t k = answered + 1; k < ids.size(); ++k)
            forget(ids[k]);
        throw;
    }
}

QJsonObject Browser::reply(int id, const QString& method, const Deadline& deadline) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, Tick, [&] { return gone_ || replies_.contains(id); });
        }
        if (std::optional<QJsonObject> result = replyIfCome(id, method))
            return *std::move(result);
        deadline.keepGoing();
        if (Clock::now() > deadline.at) {
            forget(id);
            throw Failure(QStringLiteral("браузер не ответил на %1").arg(method));
        }
    }
}

std::optional<QJsonObject> Browser::replyIfCome(int id, const QString& method) {
    const std::lock_guard lock(mutex_);
    const auto reply = replies_.find(id);
    if (reply == replies_.end()) {
        if (gone_)
            throw Gone(QStringLiteral("браузер завершился"));
        return std::nullopt;
    }
    const QJsonObject answer = reply->second;
    replies_.erase(reply);
    if (answer.contains(QLatin1String("error")))
        throw Failure(method + QStringLiteral(": ") +
                      answer.value(QLatin1String("error"))
                          .toObject()
                          .value(QLatin1String("message"))
                          .toString());
    return answer.value(QLatin1String("result")).toObject();
}

void Browser::forget(int id) {
    const std::lock_guard lock(mutex_);
    if (replies_.erase(id) == 0)
        unwanted_.insert(id);
}

bool Browser::waitUntil(const QString& session,
                        const std::function<void(const QJsonObject&)>& onEvent,
                        const std::function<bool()>& isDone, const Deadline& deadline) {
    for (auto lastCheck = Clock::now();;) {
        std::vector<QJsonObject> events;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, SettleTick, [&] { return gone_ || !events_[session].empty(); });
            events.swap(events_[session]);
            if (gone_ && events.empty())
                throw Gone(QStringLiteral("браузер завершился"));
        }
        for (const QJsonObject& event : events) {
            if (event.value(QLatin1String("method")).toString() ==
                QLatin1String("Page.javascriptDialogOpening"))
                post(QStringLiteral("Page.handleJavaScriptDialog"),
                     {{QStringLiteral("accept"), false}}, session);
            onEvent(event);
        }
        if (isDone())
            return true;
        if (const auto now = Clock::now(); now - lastCheck >= Tick) {
            deadline.keepGoing();
            lastCheck = now;
        }
        if (Clock::now() > deadline.at)
            return false;
    }
}

Browser::Tab Browser::openTab(const TabSettings& settings, const std::function<void()>& keepGoing) {
    const Deadline command{Clock::now() + CommandTime, keepGoing};
    Tab tab;
    tab.context = call(QStringLiteral("Target.createBrowserContext"), {}, {}, command)
                      .value(QLatin1String("browserContextId"))
                      .toString();
    try {
        tab.target = call(QStringLiteral("Target.createTarget"),
                          {{QStringLiteral("url"), QStringLiteral("about:blank")},
                           {QStringLiteral("browserContextId"), tab.context}},
                          {}, command)
                         .value(QLatin1String("targetId"))
                         .toString();
        tab.session =
            call(QStringLiteral("Target.attachToTarget"),
                 {{QStringLiteral("targetId"), tab.target}, {QStringLiteral("flatten"), true}}, {},
                 command)
                .value(QLatin1String("sessionId"))
                .toString();
        {
            const std::lock_guard lock(mutex_);
            events_[tab.session]; // its events are kept from here on
        }
        std::vector<Command> setUp{
            {QStringLiteral("Page.enable"), {}},
            {QStringLiteral("Page.setLifecycleEventsEnabled"), {{QStringLiteral("enabled"), true}}},
            {QStringLiteral("Network.enable"), {}},
            {QStringLiteral("Network.setUserAgentOverride"),
             {{QStringLiteral("userAgent"), settings.userAgent}}}};
        if (!settings.checkCertificates)
            setUp.push_back({QStringLiteral("Security.setIgnoreCertificateErrors"),
                             {{QStringLiteral("ignore"), true}}});
        callAll(setUp, tab.session, command);
    } catch (...) {
        closeTab(tab);
        throw;
    }
    return tab;
}

void Browser::closeTab(const Tab& tab) {
    post(QStringLiteral("Target.disposeBrowserContext"),
         {{QStringLiteral("browserContextId"), tab.context}}, {});
    const std::lock_guard lock(mutex_);
    events_.erase(tab.session);
}

void Browser::answerPaused(const QJsonObject& event, const RenderRequest& request,
                           const QString& session) {
    const QJsonObject params = event.value(QLatin1String("params")).toObject();
    const QString id = params.value(QLatin1String("requestId")).toString();
    if (params.value(QLatin1String("request")).toObject().value(QLatin1String("url")).toString() !=
        request.url) {
        post(QStringLiteral("Fetch.continueRequest"), {{QStringLiteral("requestId"), id}}, session);
        return;
    }
    const QJsonArray headers{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Content-Type")},
                    {QStringLiteral("value"), QStringLiteral("text/html; charset=utf-8")}}};
    post(QStringLiteral("Fetch.fulfillRequest"),
         {{QStringLiteral("requestId"), id},
          {QStringLiteral("responseCode"), 200},
          {QStringLiteral("responseHeaders"), headers},
          {QStringLiteral("body"), QString::fromLatin1(request.html.toUtf8().toBase64())}},
         session);
}

RenderedPage Browser::render(const Tab& tab, const RenderRequest& request,
                             const std::function<void()>& keepGoing) {
    const Deadline command{Clock::now() + CommandTime, keepGoing};
    {
        const std::lock_guard lock(mutex_);
        events_[tab.session].clear(); // the previous page's
    }
    std::vector<Command> setUp;
    if (!request.cookies.empty()) {
        QJsonArray cookies;
        for (const auto& [name, value] : request.cookies)
            cookies.append(QJsonObject{{QStringLiteral("name"), name},
                                       {QStringLiteral("value"), value},
                                       {QStringLiteral("url"), request.url}});
        setUp.push_back(
            {QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}}});
    }
    const bool answered = !request.html.isEmpty();
    if (answered)
        setUp.push_back({QStringLiteral("Fetch.enable"),
                         {{QStringLiteral("patterns"),
                           QJsonArray{QJsonObject{
                               {QStringLiteral("urlPattern"), exactPattern(request.url)},
                               {QStringLiteral("resourceType"), QStringLiteral("Document")},
                               {QStringLiteral("requestStage"), QStringLiteral("Request")}}}}}});
    // The page's time stands still until its document starts loading (so that none of it is
    // spent on the page it leaves), then runs for the page's scripts.
    setUp.push_back({QStringLiteral("Emulation.setVirtualTimePolicy"),
                     {{QStringLiteral("policy"), QStringLiteral("pause")}}});
    callAll(setUp, tab.session, command);

    // The load, then what the page does after it: its own time spent (its timers run), its
    // requests answered, and a quiet spell in which nothing new starts. Navigating is answered
    // once the page's document has come, which may be from here.
    const Deadline budget{Clock::now() + std::chrono::milliseconds(request.budgetMs), keepGoing};
    const int navigation =
        send(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), request.url}}, tab.session);
    PageActivity activity(tab.target, {});
    bool navigated = false;
    bool timeRuns = false;
    bool timeSpent = false;
    const bool settled = waitUntil(
        tab.session,
        [&](const QJsonObject& event) {
            const QString method = event.value(QLatin1String("method")).toString();
            if (method == QLatin1String("Fetch.requestPaused")) {
                answerPaused(event, request, tab.session);
            } else if (method == QLatin1String("Page.frameStartedLoading") && !timeRuns &&
                       event.value(QLatin1String("params"))
                               .toObject()
                               .value(QLatin1String("frameId"))
                               .toString() == tab.target) {
                timeRuns = true;
                post(QStringLiteral("Emulation.setVirtualTimePolicy"),
                     {{QStringLiteral("policy"), QStringLiteral("pauseIfNetworkFetchesPending")},
                      {QStringLiteral("budget"), request.scriptTimeMs}},
                     tab.session);
            } else if (method == QLatin1String("Emulation.virtualTimeBudgetExpired") && timeRuns) {
                timeSpent = true;
            }
            activity.take(event);
        },
        [&] {
            if (!navigated) {
                const std::optional<QJsonObject> result =
                    replyIfCome(navigation, QStringLiteral("Page.navigate"));
                if (!result)
                    return false;
                if (const QString error = result->value(QLatin1String("errorText")).toString();
                    !error.isEmpty())
                    throw Failure(QStringLiteral("браузер не открыл страницу: ") + error);
                navigated = true;
            }
            return timeSpent && activity.quietFor(QuietSpell);
        },
        budget);
    if (!navigated)
        forget(navigation);
    if (!settled) // a script that never ends holds the page's thread: it is cut off
        post(QStringLiteral("Runtime.terminateExecution"), {}, tab.session);
    if (answered)
        post(QStringLiteral("Fetch.disable"), {}, tab.session);

    const QJsonObject evaluated = call(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"),
          QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''")},
         {QStringLiteral("returnByValue"), true}},
        tab.session, {Clock::now() + CommandTime, keepGoing});
    return {evaluated.value(QLatin1String("result"))
                .toObject()
                .value(QLatin1String("value"))
                .toString(),
            !settled};
}
