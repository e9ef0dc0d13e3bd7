#pragma once

#include "text/Failure.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

class BrowserProcess;

// The DevTools protocol over a browser's pipe: commands sent with their ids, their replies waited
// for (in whatever order they come) or forgotten, and the events of each session that someone
// keeps them for. A thread of its own reads the pipe until its other end closes; the calls may
// come from any thread. The process belongs to the caller, who ends it before the connection goes
// (the reader ends with the pipe).
class DevToolsConnection {
public:
    using Clock = std::chrono::steady_clock;
    // A wait's end, and the stop that ends it sooner (looked at every few milliseconds): the
    // wait then throws Stopped.
    struct Deadline {
        Clock::time_point at;
        std::stop_token stop;
    };
    // A wait ended by its stop: not a failure, the caller's own signal.
    struct Stopped {};
    struct Command {
        QString method;
        QJsonObject params;
    };
    // The other side has gone: no call will be answered again.
    struct Gone : Failure {
        using Failure::Failure;
    };

    explicit DevToolsConnection(BrowserProcess& process);
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;
    ~DevToolsConnection();

    // Sends a command (to the browser, or to a session) and gives its id; throws Gone.
    int send(const QString& method, const QJsonObject& params, const QString& session);
    // Sends a command whose reply nobody waits for.
    void post(const QString& method, const QJsonObject& params, const QString& session);
    // Sends a command and waits for its reply's result; throws Failure for an error reply or when
    // the deadline passes, Gone when the other side is.
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& session,
                     const Deadline& deadline);
    // Sends the commands at once and waits for all their replies, as call().
    void callAll(const std::vector<Command>& commands, const QString& session,
                 const Deadline& deadline);
    // The result of the command sent with the id, as call().
    QJsonObject reply(int id, const QString& method, const Deadline& deadline);
    // The result of the command sent with the id if its reply has come, as call(); none yet.
    std::optional<QJsonObject> replyIfCome(int id, const QString& method);
    // The reply to the command sent with the id is not waited for: dropped as it comes.
    void forget(int id);

    // The session's events are kept from now on (the ones before dropped), until dropEventsOf.
    void keepEventsOf(const QString& session);
    void dropEventsOf(const QString& session);
    // The session's events come so far, waiting up to wait for one; throws Gone once the other
    // side has gone and none is left.
    [[nodiscard]] std::vector<QJsonObject> takeEvents(const QString& session, Clock::duration wait);
    // Whether the other side has gone, waiting up to wait for it to.
    bool waitGone(Clock::duration wait);

private:
    void readReplies(); // the reader thread

    BrowserProcess& process_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int nextId_ = 1;                     // guarded by mutex_
    std::map<int, QJsonObject> replies_; // guarded by mutex_
    std::set<int> unwanted_;             // replies dropped as they come; guarded by mutex_
    std::map<QString, std::vector<QJsonObject>> events_; // by session; guarded by mutex_
    bool gone_ = false;                                  // guarded by mutex_
};
