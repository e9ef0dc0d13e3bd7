/*
 * Lets several threads wait for replies and events that arrive on one browser stream. send()
 * numbers a command and writes it; a single reader thread cuts the stream into messages and files
 * replies by id and events by session, where reply() and takeEvents() pick them up. mutex_ guards
 * what is filed, the id counter and gone_, and arrived_ wakes the waiting threads. Once the stream
 * ends gone_ stays set, but what came before the end is still handed out before Gone is thrown.
 */
#include "render/DevToolsConnection.h"

#include "render/BrowserProcess.h"
#include "text/SystemInfo.h"

#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How often a wait looks at keepGoing.
constexpr auto Tick = 50ms;

} // namespace

// Started in the body, when all members are constructed, because the thread uses them at once.
DevToolsConnection::DevToolsConnection(BrowserProcess& process) : process_(process) {
    reader_ = std::thread([this] { readReplies(); });
}

// Blocks until the reader has seen the end of the stream, so the browser must be dead or dying by
// now.
DevToolsConnection::~DevToolsConnection() {
    reader_.join();
}

// True as soon as the browser is gone, false when the time runs out first.
bool DevToolsConnection::waitGone(Clock::duration wait) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, wait, [this] { return gone_; });
}

// The entry itself is what makes the reader keep a session's events; clearing it discards any left
// from before.
void DevToolsConnection::keepEventsOf(const QString& session) {
    const std::lock_guard lock(mutex_);
    events_[session].clear();
}

void DevToolsConnection::dropEventsOf(const QString& session) {
    const std::lock_guard lock(mutex_);
    events_.erase(session);
}

// Hands over all kept events at once, or an empty list when none came in time. Gone is thrown only
// when no events are left, so the last ones are not lost.
std::vector<QJsonObject> DevToolsConnection::takeEvents(const QString& session,
                                                        Clock::duration wait) {
    std::vector<QJsonObject> events;
    std::unique_lock lock(mutex_);
    // The reference is used across the wait, which releases the mutex, so the session must not be
    // dropped by another thread meanwhile.
    std::vector<QJsonObject>& kept = events_[session];
    arrived_.wait_for(lock, wait, [&] { return gone_ || !kept.empty(); });
    events.swap(kept);
    if (gone_ && events.empty())
        throw Gone(QStringLiteral("браузер завершился"));
    return events;
}

void DevToolsConnection::readReplies() {
    nameThisThread("sitekeys-browser");
    QByteArray pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(process_.replies(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read may end anywhere in a message. After {"id":1}, NUL and {"id" the first message is
        // filed and the rest stays pending until a later read brings its NUL.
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
                // Reached only for an id that was not forgotten; for a forgotten one, the erase
                // above removes the mark and the reply is dropped.
                replies_[id] = message;
            }
        }
        arrived_.notify_all();
    }
    {
        // Set under the mutex, so a waiter cannot check gone_ and then fall asleep past the
        // notification.
        const std::lock_guard lock(mutex_);
        gone_ = true;
    }
    arrived_.notify_all();
}

int DevToolsConnection::send(const QString& method, const QJsonObject& params,
                             const QString& session) {
    int id;
    {
        const std::lock_guard lock(mutex_);
        if (gone_)
            throw Gone(QStringLiteral("браузер завершился"));
        // The mutex is released before the write: a write that blocks must not stop the reader
        // from filing messages.
        id = nextId_++;
    }
    QJsonObject message{{QStringLiteral("id"), id},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    // Without a session the command addresses the browser itself.
    if (!session.isEmpty())
        message.insert(QStringLiteral("sessionId"), session);
    if (!process_.send(QJsonDocument(message).toJson(QJsonDocument::Compact)))
        throw Gone(QStringLiteral("браузер завершился"));
    return id;
}

void DevToolsConnection::post(const QString& method, const QJsonObject& params,
                              const QString& session) {
    try {
        forget(send(method, params, session));
    } catch (const Gone&) {
        // nothing waits for its reply: the next call finds the browser gone
    }
}

QJsonObject DevToolsConnection::call(const QString& method, const QJsonObject& params,
                                     const QString& session, const Deadline& deadline) {
    return reply(send(method, params, session), method, deadline);
}

// Sends all commands before waiting for the first reply, which saves a round trip for each. They
// share one deadline, and the first failure ends the wait.
void DevToolsConnection::callAll(const std::vector<Command>& commands, const QString& session,
                                 const Deadline& deadline) {
    std::vector<int> ids;
    for (const Command& command : commands)
        ids.push_back(send(command.method, command.params, session));
    std::size_t answered = 0;
    try {
        for (; answered < ids.size(); ++answered)
            (void)reply(ids[answered], commands[answered].method, deadline);
    } catch (...) {
        // A command that failed or timed out has been settled by reply(), so forgetting starts
        // with the one after it.
        for (std::size_t k = answered + 1; k < ids.size(); ++k)
            forget(ids[k]);
        throw;
    }
}

// Waits in short ticks because a stop request does not notify arrived_. The reply is looked for
// before the stop and the deadline, so one that has just come still counts.
QJsonObject DevToolsConnection::reply(int id, const QString& method, const Deadline& deadline) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, Tick, [&] { return gone_ || replies_.contains(id); });
        }
        if (std::optional<QJsonObject> result = replyIfCome(id, method))
            return *std::move(result);
        if (deadline.stop.stop_requested())
            throw Stopped{};
        if (Clock::now() > deadline.at) {
            forget(id);
            throw Failure(QStringLiteral("браузер не ответил на %1").arg(method));
        }
    }
}

// Gives nothing while the reply is outstanding. A stored reply is looked for before gone_, so an
// answer sent just before the browser's end is still delivered.
std::optional<QJsonObject> DevToolsConnection::replyIfCome(int id, const QString& method) {
    const std::lock_guard lock(mutex_);
    const auto reply = replies_.find(id);
    if (reply == replies_.end()) {
        if (gone_)
            throw Gone(QStringLiteral("браузер завершился"));
        return std::nullopt;
    }
    const QJsonObject answer = reply->second;
    // Removed before the error check, so that a failed command leaves nothing behind either.
    replies_.erase(reply);
    if (answer.contains(QLatin1String("error")))
        throw Failure(method + QStringLiteral(": ") +
                      answer.value(QLatin1String("error"))
                          .toObject()
                          .value(QLatin1String("message"))
                          .toString());
    return answer.value(QLatin1String("result")).toObject();
}

// A reply already filed is discarded; otherwise the id is marked for the reader to drop its reply
// on arrival. Without this, replies nobody collects would pile up.
void DevToolsConnection::forget(int id) {
    const std::lock_guard lock(mutex_);
    if (replies_.erase(id) == 0)
        unwanted_.insert(id);
}
