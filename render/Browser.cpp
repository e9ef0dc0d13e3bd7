/*
 * Runs one headless browser and turns work on tabs into DevTools commands. A tab is a browser
 * context, a page target inside it and a session attached to that target; the session id then
 * addresses the tab's commands and picks out its events. The connection borrows the process, so
 * the process is made first, and it has to be killed before the connection goes, whose reader
 * thread ends only with the browser's stream.
 */
#include "render/Browser.h"

#include "render/BrowserProcess.h"

namespace {

using namespace std::chrono_literals;
using Clock = DevToolsConnection::Clock;

// How long the browser may take to answer its first command, and an ordinary one.
constexpr auto StartTime = 20s;
constexpr auto CommandTime = 5s;

} // namespace

Browser::Browser(const QString& program)
    : process_(std::make_unique<BrowserProcess>(program)),
      connection_(std::make_unique<DevToolsConnection>(*process_)) {
    // The answer's content is dropped: that one comes at all shows that the browser has started
    // and speaks the protocol.
    try {
        (void)connection_->call(QStringLiteral("Browser.getVersion"), {}, {},
                                {Clock::now() + StartTime, {}});
    } catch (...) {
        // The destructor does not run when a constructor throws. Without the kill, destroying the
        // connection would wait for a reader still blocked on a live browser.
        process_->kill();
        connection_.reset();
        throw;
    }
}

// Asks the browser to close and gives it up to a second; post() swallows Gone, so a browser
// already dead passes straight through.
Browser::~Browser() {
    connection_->post(QStringLiteral("Browser.close"), {}, {});
    connection_->waitGone(1s);
    process_->kill();
    connection_.reset();
}

Browser::Tab Browser::openTab(const TabSettings& settings, std::stop_token stop) {
    // One deadline for the whole opening: the commands below share the five seconds.
    const DevToolsConnection::Deadline command{Clock::now() + CommandTime, stop};
    Tab tab;
    tab.context = connection_->call(QStringLiteral("Target.createBrowserContext"), {}, {}, command)
                      .value(QLatin1String("browserContextId"))
                      .toString();
    try {
        tab.target = connection_
                         ->call(QStringLiteral("Target.createTarget"),
                                {{QStringLiteral("url"), QStringLiteral("about:blank")},
                                 {QStringLiteral("browserContextId"), tab.context}},
                                {}, command)
                         .value(QLatin1String("targetId"))
                         .toString();
        tab.session = connection_
                          ->call(QStringLiteral("Target.attachToTarget"),
                                 {{QStringLiteral("targetId"), tab.target},
                                  {QStringLiteral("flatten"), true}},
                                 {}, command)
                          .value(QLatin1String("sessionId"))
                          .toString();
        // Comes before the enabling commands, since the reader discards events of a session that
        // has no entry yet.
        connection_->keepEventsOf(tab.session);
        std::vector<DevToolsConnection::Command> setUp{
            {QStringLiteral("Page.enable"), {}},
            {QStringLiteral("Page.setLifecycleEventsEnabled"), {{QStringLiteral("enabled"), true}}},
            {QStringLiteral("Network.enable"), {}},
            {QStringLiteral("Network.setUserAgentOverride"),
             {{QStringLiteral("userAgent"), settings.userAgent}}}};
        if (!settings.checkCertificates)
            setUp.push_back({QStringLiteral("Security.setIgnoreCertificateErrors"),
                             {{QStringLiteral("ignore"), true}}});
        connection_->callAll(setUp, tab.session, command);
    } catch (...) {
        // The tab may be half filled here. Disposing of the context needs only its id, and
        // dropping an empty session erases nothing.
        closeTab(tab);
        throw;
    }
    return tab;
}

// Posts without waiting for a reply, so a hung page cannot hold up the caller.
void Browser::closeTab(const Tab& tab) {
    connection_->post(QStringLiteral("Target.disposeBrowserContext"),
                      {{QStringLiteral("browserContextId"), tab.context}}, {});
    connection_->dropEventsOf(tab.session);
}

RenderedPage Browser::render(const Tab& tab, const RenderRequest& request, std::stop_token stop) {
    return loadPage(*connection_, tab, request, std::move(stop));
}
