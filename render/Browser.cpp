#include "render/Browser.h"

#include "render/BrowserProcess.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long the browser may take to answer its first command, and an ordinary one.
constexpr auto StartTime = 20s;
constexpr auto CommandTime = 5s;
// How often a wait looks at keepGoing.
constexpr auto Tick = 50ms;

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
            if (message.contains(QLatin1String("id")))
                replies_[message.value(QLatin1String("id")).toInt()] = message;
            else
                events_[message.value(QLatin1String("sessionId")).toString()].push_back(message);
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
        send(method, params, session);
    } catch (const Gone&) {
        // nothing waits for its reply: the next call finds the browser gone
    }
}

QJsonObject Browser::call(const QString& method, const QJsonObject& params, const QString& session,
                          const Deadline& deadline) {
    const int id = send(method, params, session);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, Tick, [&] { return gone_ || replies_.contains(id); });
            if (const auto reply = replies_.find(id); reply != replies_.end()) {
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
            if (gone_)
                throw Gone(QStringLiteral("браузер завершился"));
        }
        deadline.keepGoing();
        if (Clock::now() > deadline.at)
            throw Failure(QStringLiteral("браузер не ответил на %1").arg(method));
    }
}

bool Browser::waitForEvent(const QString& session,
                           const std::function<bool(const QJsonObject&)>& isDone,
                           const Deadline& deadline) {
    for (;;) {
        std::vector<QJsonObject> events;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, Tick, [&] { return gone_ || !events_[session].empty(); });
            events.swap(events_[session]);
            if (gone_ && events.empty())
                throw Gone(QStringLiteral("браузер завершился"));
        }
        bool done = false;
        for (const QJsonObject& event : events) {
            if (event.value(QLatin1String("method")).toString() ==
                QLatin1String("Page.javascriptDialogOpening"))
                post(QStringLiteral("Page.handleJavaScriptDialog"),
                     {{QStringLiteral("accept"), false}}, session);
            done = done || isDone(event);
        }
        if (done)
            return true;
        deadline.keepGoing();
        if (Clock::now() > deadline.at)
            return false;
    }
}

QString Browser::render(const RenderRequest& request, const std::function<void()>& keepGoing) {
    const Deadline command{Clock::now() + CommandTime, keepGoing};
    const QString context = call(QStringLiteral("Target.createBrowserContext"), {}, {}, command)
                                .value(QLatin1String("browserContextId"))
                                .toString();
    QString target;
    QString session;
    try {
        target = call(QStringLiteral("Target.createTarget"),
                      {{QStringLiteral("url"), QStringLiteral("about:blank")},
                       {QStringLiteral("browserContextId"), context}},
                      {}, command)
                     .value(QLatin1String("targetId"))
                     .toString();
        session = call(QStringLiteral("Target.attachToTarget"),
                       {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}},
                       {}, command)
                      .value(QLatin1String("sessionId"))
                      .toString();
        QString dom = renderIn(session, request, keepGoing);
        post(QStringLiteral("Target.disposeBrowserContext"),
             {{QStringLiteral("browserContextId"), context}}, {});
        const std::lock_guard lock(mutex_);
        events_.erase(session);
        return dom;
    } catch (...) {
        // The tab goes with its context, whatever it still does.
        post(QStringLiteral("Target.disposeBrowserContext"),
             {{QStringLiteral("browserContextId"), context}}, {});
        const std::lock_guard lock(mutex_);
        events_.erase(session);
        throw;
    }
}

QString Browser::renderIn(const QString& session, const RenderRequest& request,
                          const std::function<void()>& keepGoing) {
    const Deadline command{Clock::now() + CommandTime, keepGoing};
    call(QStringLiteral("Page.enable"), {}, session, command);
    call(QStringLiteral("Page.setLifecycleEventsEnabled"), {{QStringLiteral("enabled"), true}},
         session, command);
    call(QStringLiteral("Network.setUserAgentOverride"),
         {{QStringLiteral("userAgent"), request.userAgent}}, session, command);
    if (!request.cookies.empty()) {
        QJsonArray cookies;
        for (const auto& [name, value] : request.cookies)
            cookies.append(QJsonObject{{QStringLiteral("name"), name},
                                       {QStringLiteral("value"), value},
                                       {QStringLiteral("url"), request.url}});
        call(QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}}, session,
             command);
    }
    if (!request.checkCertificates)
        call(QStringLiteral("Security.setIgnoreCertificateErrors"),
             {{QStringLiteral("ignore"), true}}, session, command);

    const Deadline budget{Clock::now() + std::chrono::milliseconds(request.budgetMs), keepGoing};
    const QJsonObject navigated = call(QStringLiteral("Page.navigate"),
                                       {{QStringLiteral("url"), request.url}}, session, budget);
    if (const QString error = navigated.value(QLatin1String("errorText")).toString();
        !error.isEmpty())
        throw Failure(QStringLiteral("браузер не открыл страницу: ") + error);
    // The load, then a quiet spell of the network: what timers and requests after the load add
    // is there too.
    const QJsonValue loader = navigated.value(QLatin1String("loaderId"));
    const auto lifecycle = [&loader](const QJsonObject& event, QLatin1String name) {
        const QJsonObject params = event.value(QLatin1String("params")).toObject();
        return event.value(QLatin1String("method")).toString() ==
                   QLatin1String("Page.lifecycleEvent") &&
               params.value(QLatin1String("loaderId")) == loader &&
               params.value(QLatin1String("name")) == name;
    };
    bool loaded = false;
    const bool settled = waitForEvent(
        session,
        [&](const QJsonObject& event) {
            loaded = loaded || lifecycle(event, QLatin1String("load"));
            return loaded && lifecycle(event, QLatin1String("networkIdle"));
        },
        budget);
    if (!settled) // a script that never ends holds the page's thread: it is cut off
        post(QStringLiteral("Runtime.terminateExecution"), {}, session);

    const QJsonObject evaluated = call(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"),
          QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''")},
         {QStringLiteral("returnByValue"), true}},
        session, {Clock::now() + CommandTime, keepGoing});
    return evaluated.value(QLatin1String("result"))
        .toObject()
        .value(QLatin1String("value"))
        .toString();
}
