#include "render/TabEvents.h"

namespace {

using namespace std::chrono_literals;

// How often a wait for a page to settle looks at the page (and at its stop).
constexpr auto SettleTick = 10ms;

} // namespace

bool waitUntil(DevToolsConnection& connection, const QString& session,
               const std::function<void(const QJsonObject&)>& onEvent,
               const std::function<bool()>& isDone, const DevToolsConnection::Deadline& deadline) {
    for (;;) {
        for (const QJsonObject& event : connection.takeEvents(session, SettleTick)) {
            if (event.value(QLatin1String("method")).toString() ==
                QLatin1String("Page.javascriptDialogOpening"))
                connection.post(QStringLiteral("Page.handleJavaScriptDialog"),
                                {{QStringLiteral("accept"), false}}, session);
            onEvent(event);
        }
        if (isDone())
            return true;
        if (deadline.stop.stop_requested())
            throw DevToolsConnection::Stopped{};
        if (DevToolsConnection::Clock::now() > deadline.at)
            return false;
    }
}
