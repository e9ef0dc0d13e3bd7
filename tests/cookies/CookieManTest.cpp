/*
 * Feeds response headers into a client by hand, files them with storeCookies and reads back with
 * dumpCookies what a given host would be sent, all without a network. The fixture keeps one client
 * and one store; HostName and RcvdHeader must be set before storeCookies runs, because the
 * cookie's key comes from the host unless the line names a domain. An expected string holds
 * name=value pairs in sending order, each closed by a semicolon.
 */
#include "cookies/CookieMan.h"

#include <gtest/gtest.h>

namespace {

// Plays a response into the store as the client does: each header line is added to
// RcvdHeader, and each Set-Cookie line (name trimmed, any letter case) is filed at once.
class CookieStore : public testing::Test {
protected:
    TSslHttpCli http;
    TCookieMan store;

    void receive(const QString& host, const QStringList& headerLines) {
        http.HostName = host;
        http.RcvdHeader = QStringList{"HTTP/1.1 200 OK"};
        for (const QString& line : headerLines) {
            http.RcvdHeader << line;
            // Filing happens line by line, while the cookie line is still the last entry of
            // RcvdHeader. The name is trimmed here, so "set-cookie  : b=2" reaches the store, and
            // so does "set-cookie:x=1", which the store itself then ignores.
            if (line.section(u':', 0, 0).trimmed().compare(u"set-cookie", Qt::CaseInsensitive) == 0)
                store.storeCookies(http);
        }
    }
    void setCookie(const QString& host, const QString& value) {
        receive(host, {"Set-Cookie: " + value});
    }
};

TEST_F(CookieStore, DomainKeysMatchRequestHostsByTheFourTests) {
    const struct {
        QString domain;
        bool sentToWab;
    } cases[] = {
        {"a.b", true},    {"A.B", true},   {".a.b", true}, {"x.a.b", true},
        {".b", true},     {"b", false},    {"c.b", false}, {".c.a.b", false},
        {"W.A.B", false}, {"w.a.b", true}, {".A.B", true}, {".a.b ", false},
    };
    for (const auto& c : cases) {
        store.Clear();
        // The sending host shares no label with w.a.b, so that only the domain attribute can make
        // the cookie match.
        setCookie("elsewhere.test", "k=v; domain=" + c.domain);
        EXPECT_EQ(store.dumpCookies("w.a.b"), c.sentToWab ? "k=v;" : "") << c.domain.toStdString();
    }
}

TEST_F(CookieStore, HostKeyDropsOnlyTheFirstLabel) {
    setCookie("w.a.b", "sid=42; Path=/; HttpOnly");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "sid=42;");
    // The cookie of w.a.b is filed under a.b, so the parent host gets it too, while x.c.b, whose
    // own key would be c.b, does not.
    EXPECT_EQ(store.dumpCookies("a.b"), "sid=42;");
    EXPECT_EQ(store.dumpCookies("x.c.b"), "");

    store.Clear();
    setCookie("10.0.0.1", "ip=1"); // filed under 0.0.1
    EXPECT_EQ(store.dumpCookies("10.0.0.1"), "ip=1;");
    EXPECT_EQ(store.dumpCookies("99.0.0.1"), "ip=1;");
    setCookie("h", "single=1");
    EXPECT_EQ(store.dumpCookies("h"), "single=1;");
}

TEST_F(CookieStore, RecognisesSetCookieLinesOnlyWithColonAndBlank) {
    receive("w.a.b", {"SET-COOKIE: a=1", "set-cookie  : b=2", "set-cookie:x=1", "Cookie: no=1"});
    EXPECT_EQ(store.dumpCookies("w.a.b"), "a=1;b=2;");
}

TEST_F(CookieStore, EmptyValueDeletesAndALaterValueRestoresTheOldPlace) {
    setCookie("w.a.b", "sid=1");
    setCookie("w.a.b", "other=2");
    setCookie("w.a.b", "sid=");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "other=2;");
    // Names are compared without regard to case and a deleted cookie keeps its slot, so SID
    // returns ahead of other, in its new spelling.
    setCookie("w.a.b", "SID=3");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "SID=3;other=2;");
    setCookie("w.a.b", "sid=4");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "sid=4;other=2;");
}

TEST_F(CookieStore, OddValuesAndDomainChoicePerLine) {
    setCookie("w.a.b", "token");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "=token;");
    store.Clear();
    receive("w.a.b", {"Set-Cookie: first=1; Domain=.other.test", "Set-Cookie: second=2"});
    EXPECT_EQ(store.dumpCookies("w.a.b"), "second=2;");
    EXPECT_EQ(store.dumpCookies("www.other.test"), "first=1;");
    // A value of blanks files nothing: it neither adds an empty "=;" nor disturbs second=2.
    setCookie("w.a.b", "   ");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "second=2;");
}

TEST_F(CookieStore, CookieFiledUnderTwoMatchingKeysIsSentTwice) {
    setCookie("w.a.b", "k=1");
    setCookie("w.a.b", "k=2; domain=.a.b");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "k=1;k=2;");
}

TEST_F(CookieStore, EachLineIsFiledOnceWithTheHostNameOfItsArrival) {
    // The client switches HostName at an absolute Location line.
    http.HostName = "w.a.b";
    http.RcvdHeader = QStringList{"HTTP/1.1 302 Found", "Set-Cookie: a=1"};
    store.storeCookies(http);
    http.RcvdHeader << "Location: http://x.c.d/p";
    http.HostName = "x.c.d";
    http.RcvdHeader << "Set-Cookie: b=2";
    // Only the new last line may be filed now. Filing the whole header again would put a=1 under
    // the key of x.c.d as well, and its dump would begin with a=1.
    store.storeCookies(http);
    EXPECT_EQ(store.dumpCookies("w.a.b"), "a=1;");
    EXPECT_EQ(store.dumpCookies("x.c.d"), "b=2;");
}

TEST_F(CookieStore, ClearForgetsEverything) {
    setCookie("w.a.b", "a=1");
    setCookie("w.a.b", "b=2; domain=.x.test");
    store.Clear();
    EXPECT_EQ(store.dumpCookies("w.a.b"), "");
    EXPECT_EQ(store.dumpCookies("x.test"), "");
    setCookie("w.a.b", "c=3");
    EXPECT_EQ(store.dumpCookies("w.a.b"), "c=3;");
}

} // namespace
