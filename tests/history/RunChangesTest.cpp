/*
 * Checks how compareRuns pairs the lines of an earlier run with those of a later one and what it
 * reports for each pair. line() builds the input, describe() turns each resulting change into one
 * string, and the whole list is compared at once, so the order of the changes is tested along with
 * their content.
 */
#include "history/RunChanges.h"

#include <gtest/gtest.h>

namespace {

// Keys and hits are set independently, so a line can have a found key without a page for it, as
// most cases here do. The url is always the text with a slash added.
LineFinished line(const QString& text, const QStringList& keys,
                  const std::vector<KeyHit>& hits = {}, FailureMessage failure = {}) {
    LineFinished result;
    result.line = text;
    result.url = text + "/";
    result.found = keys;
    result.hits = hits;
    result.failure = std::move(failure);
    return result;
}

// A change as one comparable text: line, listed, +appeared, -disappeared, failures, lost pages.
QString describe(const LineChange& change) {
    QStringList lost;
    for (const KeyHit& hit : change.pagesLost)
        lost << hit.key + "@" + hit.page;
    const char* listed = change.listed == LineChange::Listed::Added     ? "added"
                         : change.listed == LineChange::Listed::Removed ? "removed"
                                                                        : "both";
    // The parts are joined by single blanks and an empty part still gets its blanks. With no lost
    // page, two blanks therefore stand before the last word, as in "ok>ok  changed".
    return QStringList{change.line,
                       listed,
                       "+" + change.appeared.join(','),
                       "-" + change.disappeared.join(','),
                       change.failedBefore.value_or("ok") + ">" + change.failedNow.value_or("ok"),
                       lost.join(','),
                       change.changed() ? "changed" : "same"}
        .join(' ');
}

TEST(CompareRuns, EachKindOfChange) {
    const std::vector<LineFinished> before = {
        line("a", {"x"}),
        line("b", {"x", "y"}),
        line("c", {"x"}),
        line("d", {}, {}, QString("HTTP 500")),
        line("e", {"x"}, {{"x", "e/", "…"}, {"x", "e/2", "…"}}),
        line("gone", {"x"}),
        line("same", {"x"}, {{"x", "same/", "then"}}),
        line("down", {}, {}, QString("HTTP 500")),
    };
    // Three pairs probe the edge of what counts as a change: e keeps its key but loses the page
    // e/2, same has new words around the hit on the same page, and down fails both times with
    // different messages.
    const std::vector<LineFinished> now = {
        line("a", {"x", "y"}),
        line("b", {"y"}),
        line("c", {}, {}, QString("HTTP 404")),
        line("d", {"x"}),
        line("e", {"x"}, {{"x", "e/", "…"}}),
        line("new", {"y"}),
        line("same", {"x"}, {{"x", "same/", "now, in other words"}}),
        line("down", {}, {}, QString("HTTP 503")),
    };
    QStringList described;
    for (const LineChange& change : compareRuns(before, now))
        described << describe(change);
    // Changes follow the order of the later run, and removed lines come last: gone closes the list
    // although it stood before same and down.
    EXPECT_EQ(described, (QStringList{
                             "a both +y - ok>ok  changed",
                             "b both + -x ok>ok  changed",
                             "c both + -x ok>HTTP 404  changed",
                             "d both +x - HTTP 500>ok  changed",
                             "e both + - ok>ok x@e/2 changed",
                             "new added +y - ok>ok  changed",
                             "same both + - ok>ok  same",
                             "down both + - HTTP 500>HTTP 503  same",
                             "gone removed + -x ok>ok  changed",
                         }));
}

// Repeated lines pair in order, so that a line inserted before them shifts nothing.
TEST(CompareRuns, RepeatedLinesPairInOrder) {
    const std::vector<LineFinished> before = {line("a", {"x"}), line("a", {"y"})};
    // The first a meets the first a and the second the second, so both are unchanged; the third
    // has no partner and is added. Comparing by position would set a with y against a with x and
    // report changes that never happened. The line b counts as changed merely for being added,
    // though it has no keys.
    const std::vector<LineFinished> now = {line("b", {}), line("a", {"x"}), line("a", {"y"}),
                                           line("a", {"z"})};
    QStringList described;
    for (const LineChange& change : compareRuns(before, now))
        described << describe(change);
    EXPECT_EQ(described, (QStringList{"b added + - ok>ok  changed", "a both + - ok>ok  same",
                                      "a both + - ok>ok  same", "a added +z - ok>ok  changed"}));
}

} // namespace
