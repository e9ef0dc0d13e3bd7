#include "render/TabEvents.h"

namespace {

using namespace std::chrono_literals;

// How often a wait looks at keepGoing, and how often one for a page to settle looks at the page.
constexpr auto Tick = 50ms;
constexpr auto SettleTick = 10ms;

} // namespace

bool waitUntil(DevToolsConnection& connection, const QString& session,
               const std::function<void(const QJsonObject&)>& onEvent,
               const std::function<bool()>& isDone, const DevToolsConnection::Deadline& deadline) {
    for (auto lastCheck = DevToolsConnection::Clock::now();;) {
        for (const QJsonObject& event : connection.takeEvents(session, SettleTick)) {
            if (event.value(QLatin1String("method")).toString() ==
                QLatin1String("Page.javascriptDialogOpening"))
                connection.post(QStringLiteral("Page.handleJavaScriptDialog"),
                                {{QStringLiteral("accept"), false}}, session);
            onEvent(event);
        }
        if (isDone())
            return true;
        if (const auto now = DevToolsConnection::Clock::now(); now - lastCheck >= Tick) {
            deadline.keepGoing();
            lastCheck = now;
        }
        if (DevToolsConnection::Clock::now() > deadline.at)
            return false;
    }
}
