#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <set>

// What a page in a tab still does once it has been sent somewhere, from the DevTools events of its
// session: whether its main frame is loading (again, when the page sends itself elsewhere) and
// has loaded its latest document, and which of its network requests are in flight.
class PageActivity {
public:
    using Clock = std::chrono::steady_clock;

    // loader: the main frame's document being waited for; empty: the next one it navigates to.
    PageActivity(QString mainFrame, QString loader)
        : mainFrame_(std::move(mainFrame)), loader_(std::move(loader)) {}

    void take(const QJsonObject& event);

    // The latest document has loaded, nothing loads and no request is in flight, and none of it
    // has changed for quiet.
    [[nodiscard]] bool quietFor(Clock::duration quiet) const;
    // When the load or the network last changed.
    [[nodiscard]] Clock::time_point lastChange() const { return lastChange_; }

private:
    QString mainFrame_;
    QString loader_; // the main frame's latest document
    bool loaded_ = false;
    bool loading_ = true;
    std::set<QString> inFlight_; // request ids
    Clock::time_point lastChange_ = Clock::now();
};
