/*
 * Checks the HTTP client's whole exchange with a server: the exact request bytes, redirects,
 * cookies, status codes, time-outs, body framing and compression. The tests run loopback servers
 * that answer from a script, then look both at what the client made of the answer and at what the
 * server recorded. Client.get lets a failure escape and so ends a test that expects success, while
 * Client.failure turns it into text for comparison. Several tests send more than one request
 * through one client, so settings made earlier in a test stay in force.
 */
#include "http/RunSettings.h"
#include "http/TSslHttpCli.h"
#include "support/LoopbackServer.h"
#include "text/Failure.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <zlib.h>

namespace {

// Compared byte for byte with the header sent, so it has to change together with the client's own
// setting.
const QString Agent =
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:105.0) Gecko/20100101 Firefox/105.0";

// A client set up as the run sets it up, with the body going to body.
struct Client {
    TSslHttpCli http;
    QByteArray body;

    // The client writes through a pointer to this object's member, so a Client must not be moved
    // once built.
    Client() {
        configureClientForRun(http);
        http.RcvdStream = &body;
    }
    // The page's own address also goes out as its Referer, which the header checks below rely on.
    void get(const QString& url) {
        body.clear();
        http.URL = url;
        http.Reference = url;
        http.Get();
    }
    // Success gives the words "no failure", so that one table can list successes and failures
    // alike. After a failure, body may hold the part that had arrived.
    QString failure(const QString& url) {
        try {
            get(url);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return "no failure";
    }
};

TEST(HttpClient, SendsExactlyTheFixedRequestHeader) {
    LoopbackServer server([](const RecordedRequest&) { return ScriptedResponse::ok("page"); });
    Client client;
    const QString url = server.origin() + "/dir/page.php?q=1";
    client.get(url);
    // The trailing "; " is deliberate: the cookie string is expected on the wire exactly as it was
    // set.
    client.http.Cookie = "a=1; b=2; ";
    client.get(url);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The port belongs in Host because it is not the default one for http.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n";
    const QByteArray common = "GET /dir/page.php?q=1 HTTP/1.1\r\n" + host +
                              "Accept-Encoding: deflate, gzip, br, zstd\r\n"
                              "Accept: text/html, */*\r\n"
                              "Referer: " +
                              url.toUtf8() +
                              "\r\n"
                              "User-Agent: " +
                              Agent.toUtf8() + "\r\n";
    // Comparing the raw bytes fixes the order and spelling of the header lines too, and shows that
    // an empty cookie sends no Cookie line at all.
    EXPECT_EQ(requests[0].raw, common + "\r\n");
    EXPECT_EQ(requests[1].raw, common + "Cookie: a=1; b=2; \r\n\r\n");
    EXPECT_EQ(requests[1].connection, requests[0].connection); // the connection is reused
    EXPECT_EQ(client.body, "page");
    EXPECT_EQ(client.http.ContentType, "text/html");
    EXPECT_EQ(client.http.RcvdHeader.value(0), "HTTP/1.1 200 OK");
}

TEST(HttpClient, FollowsEveryKindOfLocationAndDropsHopBodies) {
    LoopbackServer server([](const RecordedRequest& request) {
        // The steps take a path from the root, a relative one, an address without a scheme, and a
        // full one. From /rel/one, "two?x=1" replaces the last segment and gives /rel/two?x=1.
        const QByteArray& t = request.target;
        if (t == "/start")
            return ScriptedResponse::redirect("/rel/one");
        if (t == "/rel/one")
            return ScriptedResponse::redirect("two?x=1");
        if (t == "/rel/two?x=1")
            return ScriptedResponse::redirect(
                "//127.0.0.1:" + request.header("Host").split(':')[1] + "/net");
        if (t == "/net")
            return ScriptedResponse::redirect("http://" + request.header("Host") + "/abs", 301);
        // A Location is followed even with status 200, and the body "not yet" must not reach the
        // caller.
        if (t == "/abs")
            return ScriptedResponse::ok("not yet", "text/html", "Location: /final\r\n");
        return ScriptedResponse::ok("final body", "text/plain; charset=UTF-8");
    });
    Client client;
    int headerBegins = 0;
    // The event runs before each hop's header is sent, so a cookie set in it goes out with that
    // same hop: hop=1 for /start up to hop=6 for /final.
    client.http.OnRequestHeaderBegin = [&](TSslHttpCli& sender) {
        sender.Cookie = QStringLiteral("hop=%1").arg(++headerBegins);
    };
    client.get(server.origin() + "/start");

    std::vector<QByteArray> targets;
    for (const auto& request : server.requests()) {
        targets.push_back(request.target);
        // The target has just been added, so the size is this request's number counted from 1.
        EXPECT_EQ(request.header("Cookie"), "hop=" + QByteArray::number(targets.size()));
        // The Referer stays the address first asked for and does not move on to the previous hop.
        EXPECT_EQ(request.header("Referer"), server.origin().toUtf8() + "/start");
    }
    EXPECT_EQ(targets, (std::vector<QByteArray>{"/start", "/rel/one", "/rel/two?x=1", "/net",
                                                "/abs", "/final"}));
    EXPECT_EQ(client.body, "final body");
    // The type is lower-cased, charset included: the server sent UTF-8.
    EXPECT_EQ(client.http.ContentType, "text/plain; charset=utf-8");
    // Only the last response's header is kept; the first hop's status line would be a 302.
    EXPECT_EQ(client.http.RcvdHeader.value(0), "HTTP/1.1 200 OK");
}

TEST(HttpClient, TenHopsAreFollowedAndAnEleventhLocationIsFinal) {
    LoopbackServer server([](const RecordedRequest& request) {
        // The target is a slash and a number: "/7" gives 7 and is sent on to /8, while 11 and
        // above get the page.
        const int n = request.target.mid(1).toInt();
        if (n < 11)
            return ScriptedResponse::redirect("/" + QByteArray::number(n + 1));
        return ScriptedResponse::ok("end");
    });
    Client client;
    client.get(server.origin() + "/1"); // hops 1 -> 11: ten redirects, then the page
    EXPECT_EQ(client.body, "end");

    // From /0, ten redirects lead to /10, whose answer points to /11. The limit is then used up,
    // so that answer is handed over as an ordinary page with its status 302 and its body, and no
    // failure is raised.
    client.get(server.origin() + "/0"); // the eleventh response still carries a Location
    EXPECT_EQ(client.http.StatusCode, 302);
    EXPECT_EQ(client.body, "<a href=\"/11\">moved</a>");
    EXPECT_EQ(server.requests().back().target, "/10");
}

TEST(HttpClient, RedirectToAnotherSchemeFails) {
    LoopbackServer server(
        [](const RecordedRequest&) { return ScriptedResponse::redirect("file:///etc/passwd"); });
    Client client;
    EXPECT_EQ(client.failure(server.origin() + "/"),
              "unsupported protocol \"file\" in file:///etc/passwd");
    // The scheme is refused before anything more is sent, so the server sees the first request
    // only.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, CookieEventsInOrderAndHostNameSwitchesAtAbsoluteLocation) {
    LoopbackServer target([](const RecordedRequest&) {
        return ScriptedResponse::ok("t", "text/html", "Set-Cookie: c=3\r\n");
    });
    LoopbackServer server([&](const RecordedRequest&) {
        // The header names vary in case and in the space around the colon, and all but
        // X-Set-Cookie must count as Set-Cookie. One cookie stands before the Location and two
        // after it, which shows when the host name changes.
        ScriptedResponse response;
        response.bytes = "HTTP/1.1 302 Found\r\n"
                         "set-cookie  : a=1\r\n"
                         "Location: " +
                         target.origin().toUtf8() +
                         "/x\r\n"
                         "SET-COOKIE: b=2; Path=/\r\n"
                         "Set-Cookie:nospace=1\r\n"
                         "X-Set-Cookie: no=1\r\n"
                         "Content-Length: 0\r\n\r\n";
        return response;
    });
    Client client;
    QStringList events;
    client.http.OnCookie = [&](TSslHttpCli& sender, const QString& cookie, bool&) {
        // Notes the host name and the number of header lines received at the time of the event, so
        // the order of header reading and events can be checked.
        events << sender.HostName + " " + cookie + " #" + QString::number(sender.RcvdHeader.size());
    };
    client.get(server.origin("localhost") + "/");
    EXPECT_EQ(events, (QStringList{"localhost a=1 #2", "127.0.0.1 b=2; Path=/ #4",
                                   "127.0.0.1 nospace=1 #5", "127.0.0.1 c=3 #2"}));
}

TEST(HttpClient, StatusDecidesSuccessAndReasonPhraseIsTheMessage) {
    // The statuses 304, 401 and 407 pass as success, while the other 4xx and 5xx ones listed fail.
    // Spaces inside a reason phrase are kept and those at its end cut; a phrase of spaces alone
    // counts as none.
    const struct {
        QByteArray statusLine;
        QString outcome;
    } cases[] = {
        {"HTTP/1.1 200 OK", "no failure"},
        {"HTTP/1.1 204 No Content", "no failure"},
        {"HTTP/1.1 304 Not Modified", "no failure"},
        {"HTTP/1.1 401 Unauthorized", "no failure"},
        {"HTTP/1.1 407 Proxy Authentication Required", "no failure"},
        {"HTTP/1.1 404 Not Found", "HTTP 404 Not Found"},
        {"HTTP/1.1 403 Forbidden", "HTTP 403 Forbidden"},
        {"HTTP/1.1 500 Internal Server Error", "HTTP 500 Internal Server Error"},
        {"HTTP/1.1 503 Service   Unavailable ", "HTTP 503 Service   Unavailable"},
        // Without a reason phrase the message names the status.
        {"HTTP/1.1 400 ", "HTTP 400"},
        {"HTTP/1.1 500", "HTTP 500"},
        {"HTTP/1.1 502   ", "HTTP 502"},
    };
    for (const auto& c : cases) {
        LoopbackServer server([&](const RecordedRequest&) {
            ScriptedResponse response;
            response.bytes = c.statusLine + "\r\nContent-Length: 0\r\n\r\n";
            return response;
        });
        Client client;
        EXPECT_EQ(client.failure(server.origin() + "/"), c.outcome) << c.statusLine.toStdString();
    }
}

// Each time-out ends a request with its own words: a connection (here a TLS handshake the server
// never answers) not made within the connect time-out, a page that keeps dripping past its
// whole-page budget though no byte is ever late.
TEST(HttpClient, EachTimeOutIsNamed) {
    LoopbackServer silent([](const RecordedRequest&) { return ScriptedResponse::ok("x"); });
    Client connecting;
    // The TCP connection itself is made at once, so this limit has to cover the TLS handshake as
    // well.
    connecting.http.connectTimeout = 1;
    EXPECT_TRUE(connecting.failure(QStringLiteral("https://127.0.0.1:%1/").arg(silent.port()))
                    .startsWith("нет соединения за 1 с"));

    LoopbackServer dripping([](const RecordedRequest&) {
        ScriptedResponse response;
        // Five bytes a second against 100,000 promised: the 2 s budget runs out after about ten
        // bytes, with gaps of only 200 ms.
        response.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        response.drip = "x";
        response.dripEveryMs = 200;
        return response;
    });
    Client paging;
    paging.http.pageTimeout = 2;
    // The text after << is evaluated only when the check fails, so the second request is made only
    // then.
    EXPECT_TRUE(
        paging.failure(dripping.origin() + "/").startsWith("страница не загрузилась за 2 с"))
        << paging.failure(dripping.origin() + "/").toStdString();
}

TEST(HttpClient, ChunkedBodyAndInterimResponse) {
    LoopbackServer server([](const RecordedRequest&) {
        ScriptedResponse response;
        // The interim response has a header of its own, which must not show up in RcvdHeader. The
        // chunks hold 5 and 7 bytes and join into the 12 of "hello, world".
        response.bytes = "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                         "Content-Type: TEXT/HTML; Charset=Windows-1251\r\n\r\n"
                         "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n";
        return response;
    });
    Client client;
    client.get(server.origin() + "/");
    EXPECT_EQ(client.body, "hello, world");
    // ContentType is lower-cased, while RcvdHeader below keeps the line as the server wrote it.
    EXPECT_EQ(client.http.ContentType, "text/html; charset=windows-1251");
    EXPECT_EQ(client.http.RcvdHeader,
              (QStringList{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked",
                           "Content-Type: TEXT/HTML; Charset=Windows-1251"}));
}

TEST(HttpClient, NetworkFailuresCarryTheClientsTexts) {
    // One client goes through all these failures, so each request also shows that the failure
    // before it left the client usable.
    Client client;
    // A DNS label may have at most 63 characters.
    const QString longLabel(70, u'a'); // rejected by the resolver without asking the network
    EXPECT_EQ(client.failure("http://" + longLabel + ".test/"),
              "имя сайта не найдено (can't resolve hostname to IP address)");

    const RefusingPort refusing;
    EXPECT_EQ(client.failure(QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port())),
              "нет соединения: в соединении отказано (can't connect: Connection refused)");

    // A plain server answers the TLS greeting with an HTTP error, as real ones do.
    LoopbackServer::Options answeringAtOnce;
    // Sent as soon as a connection is made, so the client reads plain text where it expects the
    // server's part of the handshake.
    answeringAtOnce.sendOnConnect = "HTTP/1.1 400 Bad Request\r\n\r\n";
    LoopbackServer plain([](const RecordedRequest&) { return ScriptedResponse::ok("x"); },
                         answeringAtOnce);
    // Only the beginning is compared, since the rest is the TLS library's own wording.
    EXPECT_TRUE(client.failure(QStringLiteral("https://127.0.0.1:%1/").arg(plain.port()))
                    .startsWith("ошибка TLS: SSL handshake failed - "));

    // Closes without a single byte; the next server sends text that is no status line. Both must
    // give the same message.
    LoopbackServer silent([](const RecordedRequest&) {
        ScriptedResponse response;
        response.closeAfter = true;
        return response;
    });
    EXPECT_EQ(client.failure(silent.origin() + "/"),
              "HTTP no status code (connection closed prematurely)");

    LoopbackServer noStatus([](const RecordedRequest&) {
        ScriptedResponse response;
        response.bytes = "just some text\r\n";
        response.closeAfter = true;
        return response;
    });
    EXPECT_EQ(client.failure(noStatus.origin() + "/"),
              "HTTP no status code (connection closed prematurely)");

    LoopbackServer cut([](const RecordedRequest&) {
        ScriptedResponse response = ScriptedResponse::ok("short");
        // The header now promises 50 bytes and 5 arrive, hence the 45 missing in the message. The
        // replacement depends on how ok() spells the length: if the text were not found, the
        // response would stay whole and the request would succeed.
        response.bytes.replace("Content-Length: 5", "Content-Length: 50");
        response.closeAfter = true;
        return response;
    });
    EXPECT_EQ(client.failure(cut.origin() + "/"),
              "transfer closed with 45 bytes remaining to read");
}

TEST(HttpClient, InactivityTimeOutButNotForASlowLiveTransfer) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target == "/silent") {
            ScriptedResponse response = ScriptedResponse::ok("late");
            response.delayMs = 5000;
            return response;
        }
        ScriptedResponse response;
        // Three of the six promised bytes come first and the rest after 600 ms, a pause shorter
        // than the time-out of 1 s, so the transfer goes on. The answer to /silent is held back
        // for 5 s and runs into it.
        response.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabc";
        response.pauseAfterHeadMs = 600;
        response.bodyAfterPause = "def";
        return response;
    });
    Client client;
    client.http.Timeout = 1;
    client.get(server.origin() + "/slow");
    EXPECT_EQ(client.body, "abcdef");
    EXPECT_EQ(client.failure(server.origin() + "/silent"),
              "нет ответа за 1 с (Request aborted on timeout)");
}

TEST(HttpClient, BodyOver64MiBFailsInsteadOfGrowing) {
    // One byte over the limit: 67,108,864 + 1.
    const QByteArray huge((64 << 20) + 1, 'x');
    LoopbackServer server([&](const RecordedRequest&) { return ScriptedResponse::ok(huge); });
    Client client;
    EXPECT_EQ(client.failure(server.origin() + "/"),
              "Response body larger than 64 MiB: request aborted");
    // A part of the body may have been stored before the failure, but not more than the limit.
    EXPECT_LE(client.body.size(), 64 << 20);
}

// Bytes compressed as a server sends them: gzip through zlib, br through brotli's encoder, zstd
// through Debian's zstd program.
QByteArray gzipped(const QByteArray& plain) {
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own. The zeroed stream makes it use its default allocators.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound is asked for after the set-up because it depends on those settings. With that much
    // room, one call with Z_FINISH completes the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), Qt::Uninitialized);
    // The cast is there for zlib's non-const input pointer; zlib only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}
QByteArray brotliCompressed(const QByteArray& plain) {
    // Goes into the encoder as the room available and comes back as the length written, to which
    // the array is then cut.
    size_t size = BrotliEncoderMaxCompressedSize(size_t(plain.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                      BROTLI_DEFAULT_MODE, size_t(plain.size()),
                                      reinterpret_cast<const uint8_t*>(plain.constData()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.truncate(qsizetype(size));
    return out;
}
QByteArray zstdCompressed(const QByteArray& plain) {
    QProcess zstd;
    // Needs the zstd program on the path; without it the wait below fails and the result is empty.
    zstd.start("zstd", {"-q", "-c"});
    zstd.write(plain);
    // The end of input tells zstd to finish its frame; without it the program would wait for more
    // and the wait would run out.
    zstd.closeWriteChannel();
    EXPECT_TRUE(zstd.waitForFinished(10000));
    return zstd.readAllStandardOutput();
}

// Pages come compressed and are read as the plain page; a body that inflates past the size limit
// ends with its failure, one that does not decode with its own; without compression the client
// offers none.
TEST(HttpClient, CompressedPagesAreReadAsThePlainOnes) {
    const QByteArray page =
        QString("<p>Сжатая страница: эпиляция воском</p>").toUtf8().repeated(50);
    QByteArray bomb;
    {
        // 100 MB of zeros, some 100 KB compressed.
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        // One MiB fed in a hundred times makes 104,857,600 bytes, well over the limit of
        // 67,108,864, without holding them all in memory.
        const QByteArray zeros(1 << 20, '\0');
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (int i = 0; i < 100; ++i) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            stream.avail_in = uInt(zeros.size());
            // A completely filled buffer may mean that more output is waiting, so the same input
            // round goes on until some room is left over.
            do {
                stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
                stream.avail_out = uInt(chunk.size());
                // Only the last round finishes the stream; finishing earlier would end the gzip
                // data before all the zeros were in.
                deflate(&stream, i == 99 ? Z_FINISH : Z_NO_FLUSH);
                bomb.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
    }
    // At under 204,800 bytes the compressed body is far below the limit, so the failure expected
    // for it can come only from counting the bytes after decoding.
    ASSERT_LT(bomb.size(), 200 * 1024);
    LoopbackServer server([&](const RecordedRequest& request) {
        const QByteArray& t = request.target;
        if (t == "/gzip")
            return ScriptedResponse::ok(gzipped(page), "text/html", "Content-Encoding: gzip\r\n");
        if (t == "/br")
            return ScriptedResponse::ok(brotliCompressed(page), "text/html",
                                        "Content-Encoding: br\r\n");
        if (t == "/zstd")
            return ScriptedResponse::ok(zstdCompressed(page), "text/html",
                                        "Content-Encoding: zstd\r\n");
        if (t == "/bomb")
            return ScriptedResponse::ok(bomb, "text/html", "Content-Encoding: gzip\r\n");
        if (t == "/broken")
            return ScriptedResponse::ok("this is no gzip stream at all", "text/html",
                                        "Content-Encoding: gzip\r\n");
        return ScriptedResponse::ok(page);
    });
    Client client;
    for (const char* encoding : {"/gzip", "/br", "/zstd"}) {
        client.get(server.origin() + encoding);
        EXPECT_EQ(client.body, page) << encoding;
    }
    EXPECT_TRUE(client.failure(server.origin() + "/bomb").contains("larger than 64 MiB"));
    // Only the beginning is compared; what follows it is left open.
    EXPECT_TRUE(client.failure(server.origin() + "/broken")
                    .startsWith("Response body cannot be "
                                "decoded"));
    // Switched off on the client that has just used it, so the setting has to take effect from one
    // request to the next.
    client.http.compression = false;
    client.get(server.origin() + "/plain");
    EXPECT_EQ(client.body, page);
    // The last request recorded is /plain, sent without compression; the first is /gzip, sent with
    // it, which shows that the header is absent because of the setting.
    EXPECT_FALSE(server.requests().back().hasHeader("Accept-Encoding"));
    EXPECT_TRUE(server.requests().front().hasHeader("Accept-Encoding"));
}

} // namespace
