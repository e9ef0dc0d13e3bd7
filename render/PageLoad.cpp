#include "render/PageLoad.h"

#include "render/PageActivity.h"
#include "render/TabEvents.h"

#include <QJsonArray>

namespace {

using namespace std::chrono_literals;
using Clock = DevToolsConnection::Clock;

// How long an ordinary command may take.
constexpr auto CommandTime = 5s;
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

// Answers a request the page's session paused (Fetch.requestPaused): the page's document with
// the html the run read, anything else from the network.
void answerPaused(DevToolsConnection& connection, const QJsonObject& event,
                  const RenderRequest& request, const QString& session) {
    const QJsonObject params = event.value(QLatin1String("params")).toObject();
    const QString id = params.value(QLatin1String("requestId")).toString();
    if (params.value(QLatin1String("request")).toObject().value(QLatin1String("url")).toString() !=
        request.url) {
        connection.post(QStringLiteral("Fetch.continueRequest"),
                        {{QStringLiteral("requestId"), id}}, session);
        return;
    }
    const QJsonArray headers{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Content-Type")},
                    {QStringLiteral("value"), QStringLiteral("text/html; charset=utf-8")}}};
    connection.post(
        QStringLiteral("Fetch.fulfillRequest"),
        {{QStringLiteral("requestId"), id},
         {QStringLiteral("responseCode"), 200},
         {QStringLiteral("responseHeaders"), headers},
         {QStringLiteral("body"), QString::fromLatin1(request.html.toUtf8().toBase64())}},
        session);
}

} // namespace

RenderedPage loadPage(DevToolsConnection& connection, const BrowserTab& tab,
                      const RenderRequest& request, std::stop_token stop) {
    const DevToolsConnection::Deadline command{Clock::now() + CommandTime, stop};
    connection.keepEventsOf(tab.session); // not the previous page's
    std::vector<DevToolsConnection::Command> setUp;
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
    connection.callAll(setUp, tab.session, command);

    // The load, then what the page does after it: its own time spent (its timers run), its
    // requests answered, and a quiet spell in which nothing new starts. Navigating is answered
    // once the page's document has come, which may be from here.
    const DevToolsConnection::Deadline budget{
        Clock::now() + std::chrono::milliseconds(request.budgetMs), stop};
    const int navigation = connection.send(QStringLiteral("Page.navigate"),
                                           {{QStringLiteral("url"), request.url}}, tab.session);
    PageActivity activity(tab.target, {});
    bool navigated = false;
    bool timeRuns = false;
    bool timeSpent = false;
    const bool settled = waitUntil(
        connection, tab.session,
        [&](const QJsonObject& event) {
            const QString method = event.value(QLatin1String("method")).toString();
            if (method == QLatin1String("Fetch.requestPaused")) {
                answerPaused(connection, event, request, tab.session);
            } else if (method == QLatin1String("Page.frameStartedLoading") && !timeRuns &&
                       event.value(QLatin1String("params"))
                               .toObject()
                               .value(QLatin1String("frameId"))
                               .toString() == tab.target) {
                timeRuns = true;
                connection.post(
                    QStringLiteral("Emulation.setVirtualTimePolicy"),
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
                    connection.replyIfCome(navigation, QStringLiteral("Page.navigate"));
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
        connection.forget(navigation);
    if (!settled) // a script that never ends holds the page's thread: it is cut off
        connection.post(QStringLiteral("Runtime.terminateExecution"), {}, tab.session);
    if (answered)
        connection.post(QStringLiteral("Fetch.disable"), {}, tab.session);

    const QJsonObject evaluated = connection.call(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"),
          QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''")},
         {QStringLiteral("returnByValue"), true}},
        tab.session, {Clock::now() + CommandTime, stop});
    return {evaluated.value(QLatin1String("result"))
                .toObject()
                .value(QLatin1String("value"))
                .toString(),
            !settled};
}
