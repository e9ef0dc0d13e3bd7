/*
 * Feeds hand-made DevTools events to a PageActivity and checks when it considers the page settled.
 * An instance starts with the page's frame and the loader of the document it was sent to, then
 * takes events one at a time, so their order matters. quietFor() combines three things: the latest
 * document has loaded, no request is open, and nothing has changed for the time asked. No browser
 * takes part, because the small builders supply just the fields the cases need.
 */
#include "render/PageActivity.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

QJsonObject event(const char* method, const QJsonObject& params) {
    return {{"method", method}, {"params", params}};
}

// A navigation ties a frame to a new loader id, and that id is what tells a new document from the
// old one.
QJsonObject navigated(const char* frame, const char* loader) {
    return event("Page.frameNavigated",
                 {{"frame", QJsonObject{{"id", frame}, {"loaderId", loader}}}});
}
// The load event is matched by loader, while the start and stop events below are matched by frame.
// That is how a late load of "doc1" can be told from the load of "doc2".
QJsonObject loaded(const char* loader) {
    return event("Page.lifecycleEvent", {{"name", "load"}, {"loaderId", loader}});
}
QJsonObject started(const char* frame) {
    return event("Page.frameStartedLoading", {{"frameId", frame}});
}
QJsonObject stopped(const char* frame) {
    return event("Page.frameStoppedLoading", {{"frameId", frame}});
}
// Requests are told apart by id, so sending "r1" twice leaves one request open, and a single
// finish closes it.
QJsonObject request(const char* id) {
    return event("Network.requestWillBeSent", {{"requestId", id}});
}
QJsonObject finished(const char* id) {
    return event("Network.loadingFinished", {{"requestId", id}});
}
QJsonObject failed(const char* id) {
    return event("Network.loadingFailed", {{"requestId", id}});
}

// Whether a page sent to document "doc1" of frame "main" has settled after these events.
TEST(PageActivity, SettlesOnceItsLatestDocumentHasLoadedAndTheNetworkIsStill) {
    const struct {
        const char* name;
        std::vector<QJsonObject> events;
        bool settled;
    } cases[] = {
        {"loaded", {loaded("doc1"), stopped("main")}, true},
        {"still loading", {loaded("doc1")}, false},
        {"not loaded", {stopped("main")}, false},
        {"a request in flight", {request("r1"), loaded("doc1"), stopped("main")}, false},
        {"a request answered",
         {request("r1"), loaded("doc1"), stopped("main"), finished("r1")},
         true},
        {"a failed request", {request("r1"), loaded("doc1"), stopped("main"), failed("r1")}, true},
        // A redirect sends the same request again under its id.
        {"a redirect",
         {request("r1"), request("r1"), finished("r1"), loaded("doc1"), stopped("main")},
         true},
        {"a new document before the old one's load",
         {navigated("main", "doc2"), loaded("doc1"), stopped("main")},
         false},
        {"a new document, then the old document's late load, then its own",
         {navigated("main", "doc2"), loaded("doc1"), stopped("main"), loaded("doc2")},
         true},
        {"a new document after the old one's load",
         {loaded("doc1"), stopped("main"), navigated("main", "doc2"), started("main"),
          stopped("main")},
         false},
        {"a frame of the page navigating is not the page",
         {loaded("doc1"), stopped("main"), navigated("child", "doc9")},
         true},
        {"another frame's loading is not the page's",
         {loaded("doc1"), stopped("main"), started("child")},
         true},
    };
    for (const auto& c : cases) {
        // A fresh object per row keeps one case's open requests and loads out of the next.
        PageActivity page("main", "doc1");
        for (const QJsonObject& e : c.events)
            page.take(e);
        // Zero seconds takes time out of the question, so the answer depends on the state alone.
        EXPECT_EQ(page.quietFor(0s), c.settled) << c.name;
    }
}

// Quiet means nothing changed for the time asked; a page sent to its next document (the loader
// not known yet) waits for that document's load.
TEST(PageActivity, QuietCountsFromTheLastChange) {
    PageActivity page("main", "doc1");
    page.take(loaded("doc1"));
    page.take(stopped("main"));
    EXPECT_TRUE(page.quietFor(0s));
    page.take(request("r1"));
    page.take(finished("r1"));
    // The last change was a moment ago, so an hour of quiet cannot have passed, although the page
    // is settled.
    EXPECT_FALSE(page.quietFor(1h));
    EXPECT_TRUE(page.quietFor(0s));

    // With no loader known, the load of "old" cannot be taken for the awaited one. After the
    // navigation names "doc2", its load completes the page; the earlier stop still holds because
    // no new start followed.
    PageActivity next("main", {});
    next.take(loaded("old"));
    next.take(stopped("main"));
    EXPECT_FALSE(next.quietFor(0s));
    next.take(navigated("main", "doc2"));
    next.take(loaded("doc2"));
    EXPECT_TRUE(next.quietFor(0s));
}

} // namespace
