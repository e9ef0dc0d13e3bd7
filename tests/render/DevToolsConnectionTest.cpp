#include "render/DevToolsConnection.h"
#include "render/BrowserProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = DevToolsConnection::Clock;

// A connection to the stand-in other side in the mode given (see stand-in-devtools.py).
class DevToolsConnectionTest : public testing::Test {
protected:
    void open(const char* mode) {
        qputenv("STAND_IN_MODE", mode);
        process = std::make_unique<BrowserProcess>(QStringLiteral(STAND_IN_DEVTOOLS));
        connection = std::make_unique<DevToolsConnection>(*process);
        qunsetenv("STAND_IN_MODE");
    }
    void TearDown() override {
        if (process)
            process->kill();
        connection.reset();
    }
    static DevToolsConnection::Deadline within(Clock::duration wait) {
        return {Clock::now() + wait, {}};
    }
    static QString methodOf(const QJsonObject& result) { return result.value("method").toString(); }

    std::unique_ptr<BrowserProcess> process;
    std::unique_ptr<DevToolsConnection> connection;
};

// Replies that come in another order than their commands each reach the one waiting for it.
TEST_F(DevToolsConnectionTest, RepliesOutOfOrderReachTheirCalls) {
    open("reversed");
    const int first = connection->send("First.command", {{"n", 1}}, {});
    const int second = connection->send("Second.command", {{"n", 2}}, {});
    EXPECT_EQ(methodOf(connection->reply(first, "First.command", within(5s))), "First.command");
    EXPECT_EQ(methodOf(connection->reply(second, "Second.command", within(5s))), "Second.command");
    connection->callAll({{"A.a", {}}, {"B.b", {}}}, {}, within(5s));
}

// The other side gone in the middle of a call: the call ends with Gone, and so does every later
// one, at once.
TEST_F(DevToolsConnectionTest, TheOtherSideGoneEndsTheCallAndEveryLaterOne) {
    open("gone");
    EXPECT_THROW((void)connection->call("Any.command", {}, {}, within(10s)),
                 DevToolsConnection::Gone);
    const auto before = Clock::now();
    EXPECT_THROW((void)connection->call("Later.command", {}, {}, within(10s)),
                 DevToolsConnection::Gone);
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_THROW((void)connection->takeEvents("S", 0ms), DevToolsConnection::Gone);
}

// A reply nobody waits for is dropped, a forgotten one too; events reach the sessions kept only.
TEST_F(DevToolsConnectionTest, UnaskedRepliesAndEventsOfOtherSessionsAreDropped) {
    open("unasked");
    connection->keepEventsOf("S");
    const int forgotten = connection->send("Forgotten.command", {}, {});
    connection->forget(forgotten);
    EXPECT_EQ(methodOf(connection->call("Asked.command", {}, {}, within(5s))), "Asked.command");
    EXPECT_EQ(connection->replyIfCome(forgotten, "Forgotten.command"), std::nullopt);
    const std::vector<QJsonObject> events = connection->takeEvents("S", 1s);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().value("sessionId").toString(), "S");
    EXPECT_TRUE(connection->takeEvents("T", 0ms).empty()) << "no one keeps T's events";
}

// A call nobody answers ends at its deadline, or with Stopped soon after its stop is requested.
TEST_F(DevToolsConnectionTest, AnUnansweredCallEndsAtItsDeadlineOrAtItsStop) {
    open("silent");
    auto before = Clock::now();
    EXPECT_THROW((void)connection->call("Never.answered", {}, {}, within(300ms)), Failure);
    EXPECT_GE(Clock::now() - before, 300ms);
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    before = Clock::now();
    EXPECT_THROW(
        (void)connection->call("Never.answered", {}, {}, {Clock::now() + 10s, stop.get_token()}),
        DevToolsConnection::Stopped);
    EXPECT_LT(Clock::now() - before, 2s);
    stopper.join();
}

} // namespace
