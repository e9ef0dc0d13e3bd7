/*
 * Puts the HTTP client before servers that send endless, slow, malformed or oversized responses,
 * and checks that a request ends with the right body or the right failure. The tests script a
 * loopback server's bytes and timing and mostly send requests through Client, whose get() folds
 * both outcomes into one string. Where time matters, the delays are chosen so that a wrong clock
 * would give another result or overrun a bound.
 */
#include "http/RunSettings.h"
#include "http/TSslHttpCli.h"
#include "support/LoopbackServer.h"
#include "text/Failure.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// A client set up as a run sets it up; get() gives the body or the failure's text.
struct Client {
    TSslHttpCli http;
    QByteArray body;
    QStringList cookies;

    // The client keeps a pointer to body and the event captures this, so a Client has to stay
    // where it was built.
    Client() {
        configureClientForRun(http);
        http.RcvdStream = &body;
        http.OnCookie = [this](TSslHttpCli&, const QString& cookie, bool&) { cookies << cookie; };
    }
    // Turns only a Failure into text; an exception of another type passes through to the test. The
    // body is emptied first, so that what is returned belongs to this request alone.
    QString get(const QString& url) {
        body.clear();
        http.URL = url;
        http.Reference = url;
        try {
            http.Get();
        } catch (const Failure& failure) {
            return "failure: " + failure.message();
        }
        // Latin-1 maps each byte to one character, so no byte is lost or merged in the comparison.
        return QString::fromLatin1(body);
    }
};

// The bytes go out with no header added, so a test can break the protocol at will. Closing
// afterwards lets a response without a length come to an end.
ScriptedResponse raw(const QByteArray& bytes) {
    ScriptedResponse response;
    response.bytes = bytes;
    response.closeAfter = true;
    return response;
}

TEST(HostileServer, FollowedHopsBodyIsNotReadSoAnEndlessOneCannotHoldTheRequest) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target == "/target")
            return ScriptedResponse::ok("target");
        ScriptedResponse endless = raw("HTTP/1.1 302 Found\r\nLocation: /target\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n");
        // 400 is hexadecimal for 1024, the number of x bytes, so each drip is a valid chunk. The
        // zero chunk that would end the body is not among them: a client that read the hop's body
        // to its end would not get to /target.
        endless.drip = "400\r\n" + QByteArray(1024, 'x') + "\r\n";
        endless.dripEveryMs = 5;
        return endless;
    });
    Client client;
    EXPECT_EQ(client.get(server.origin() + "/"), "target");
}

TEST(HostileServer, HeaderBytesArrivingSlowlyKeepTheRequestAlive) {
    LoopbackServer server([](const RecordedRequest&) {
        ScriptedResponse slow = raw("HTTP/1.1 200 OK\r\nX-Slow: ");
        // Twelve drips 300 ms apart take 3.6 s, longer than the time-out of 2 s set below, but no
        // single gap comes near it. The request succeeds only if the clock restarts with each byte
        // of an unfinished header line.
        slow.drip = "a";
        slow.dripEveryMs = 300;
        slow.dripCount = 12; // 3.6 s for one header line
        slow.afterDrip = "\r\nContent-Length: 4\r\n\r\nbody";
        return slow;
    });
    Client client;
    client.http.Timeout = 2;
    EXPECT_EQ(client.get(server.origin() + "/"), "body");

    server.setHandler([](const RecordedRequest&) {
        ScriptedResponse silent = raw("HTTP/1.1 200 OK\r\nX-Slow: ");
        // The drip would complete the header, but it is due after 4 s, twice the time-out.
        silent.drip = "\r\n\r\n";
        silent.dripEveryMs = 4000;
        return silent;
    });
    EXPECT_EQ(client.get(server.origin() + "/"),
              "failure: нет ответа за 2 с (Request aborted on timeout)");
}

// Another site's server closing its kept-alive connection while this request stalls moves
// bytes only on that connection: the stall still times out its idle time after its last byte.
TEST(HostileServer, AnotherConnectionClosingDoesNotRestartTheIdleClock) {
    LoopbackServer kept([](const RecordedRequest&) {
        ScriptedResponse answer = ScriptedResponse::ok("first");
        answer.closeWhenIdleMs = 3000;
        return answer;
    });
    LoopbackServer stalled([](const RecordedRequest&) {
        ScriptedResponse never = raw({});
        never.delayMs = 60000;
        return never;
    });
    Client client;
    // Has to be longer than the 3 s after which the other server closes, so that the close falls
    // within the wait.
    client.http.Timeout = 4;
    ASSERT_EQ(client.get(kept.origin() + "/"), "first");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.get(stalled.origin() + "/"),
              "failure: нет ответа за 4 с (Request aborted on timeout)");
    // Restarted by the close 3 s in, the clock would run out 7 s in at the earliest.
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST(HostileServer, TrailerFieldsNeitherRedirectNorSetCookies) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target != "/")
            return ScriptedResponse::ok("other");
        // The body is one chunk of 4 bytes, "page"; the Location and the second Set-Cookie follow
        // the zero chunk and are therefore trailer fields.
        return raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: head=1\r\n\r\n"
                   "4\r\npage\r\n0\r\nLocation: /other\r\nSet-Cookie: trailer=2\r\n\r\n");
    });
    Client client;
    EXPECT_EQ(client.get(server.origin() + "/"), "page");
    // A second request would mean that the trailer's Location was followed.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(client.cookies, QStringList{"head=1"});
    EXPECT_EQ(client.http.RcvdHeader,
              (QStringList{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Set-Cookie: head=1"}));
}

TEST(HostileServer, FailureMessagesNameTheCause) {
    QByteArray reply;
    // The handler reads reply when a request comes in, so assigning to it changes the next answer
    // without a new server.
    LoopbackServer server([&](const RecordedRequest&) { return raw(reply); });
    const QByteArray big(200000, 'a');
    const struct {
        const char* name;
        QByteArray reply;
        QString expected;
    } cases[] = {
        {"no status line", "garbage\r\n\r\n",
         "HTTP no status code (connection closed prematurely)"},
        {"nothing at all", "", "HTTP no status code (connection closed prematurely)"},
        {"invalid Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nxx",
         "Invalid Content-Length: value"},
        {"NUL byte in a header",
         QByteArray("HTTP/1.1 200 OK\r\nX-A: a") + '\0' + "b\r\nContent-Length: 2\r\n\r\nxx",
         "Nul byte in header"},
        {"header line without a colon", "HTTP/1.1 200 OK\r\nNoColon\r\nContent-Length: 2\r\n\r\nxx",
         "Header without colon"},
        {"header line over 100 kB", "HTTP/1.1 200 OK\r\nX-Big: " + big + "\r\n\r\n",
         "response header line too long"},
        {"status line over 100 kB", "HTTP/1.1 200 " + big + "\r\n\r\n",
         "response header line too long"},
        {"trailer over 100 kB",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nxx\r\n0\r\nX-T: " + big +
             "\r\n\r\n",
         "chunked body: trailer too long"},
    };
    for (const auto& c : cases) {
        // A new client for each case keeps a connection or header of the previous one out of the
        // result.
        reply = c.reply;
        Client client;
        EXPECT_EQ(client.get(server.origin() + "/"), "failure: " + c.expected) << c.name;
    }

    reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    Client client;
    // The cookie is set when the request header begins, so its size of 2,097,152 characters has to
    // be checked after this event has run.
    client.http.OnRequestHeaderBegin = [](TSslHttpCli& http) {
        http.Cookie = QString(2 << 20, 'c');
    };
    EXPECT_EQ(client.get(server.origin() + "/"), "failure: request Cookie header too long");
    // Without removing the event and the cookie, the next requests would fail over the cookie
    // again and not over their URL.
    client.http.OnRequestHeaderBegin = nullptr;
    client.http.Cookie.clear();
    EXPECT_EQ(client.get(server.origin() + "/" + QString(2 << 20, 'u')),
              "failure: request URL too long");
    EXPECT_EQ(client.get(server.origin() + "/" + QString(9 << 20, 'u')),
              "failure: request URL too long");
    EXPECT_EQ(client.get(server.origin() + "/"), "ok"); // the client is still usable
}

TEST(HostileServer, AnExceptionOfTheProgressEventEndsARequestInProgress) {
    // Unrelated to Failure, so the check below holds only if the client lets a foreign exception
    // through unchanged.
    struct Abort {};
    LoopbackServer server([](const RecordedRequest&) {
        // At one byte every 100 ms the promised 100,000 bytes would take nearly three hours, so
        // only the exception can end the request within the 5 s allowed.
        ScriptedResponse dripping = raw("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        dripping.drip = "x";
        dripping.dripEveryMs = 100;
        return dripping;
    });
    Client client;
    QElapsedTimer clock;
    clock.start();
    client.http.OnProgress = [&](TSslHttpCli&) {
        if (clock.elapsed() > 500)
            throw Abort{};
    };
    client.http.URL = server.origin() + "/";
    EXPECT_THROW(client.http.Get(), Abort);
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
