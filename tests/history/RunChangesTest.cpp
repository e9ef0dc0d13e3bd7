/*
 * Compares the results of two runs and checks what is reported for their lines: keys that appeared
 * or disappeared, pages lost, failures, and lines added or removed. The tests build runs in memory
 * and pass them to compareRuns, which takes bare lines, or to compareKeptRuns, which also weighs
 * how a run ended, its lists and its options. describe turns a change into one string, so a whole
 * comparison is checked as a list, order included.
 */
#include "history/RunChanges.h"
#include "history/RunComparison.h"

#include <gtest/gtest.h>

namespace {

// The index is left unset, so the pairs expected below rest on a line's text and its order in the
// vector. Keys and hits are given apart: a line may have found keys and no hits. An empty failure
// means that the site answered.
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
    // A lost page reads key@page, as in x@e/2; the text around the key is left out.
    QStringList lost;
    for (const KeyHit& hit : change.pagesLost)
        lost << hit.key + "@" + hit.page;
    const char* listed = change.listed == LineChange::Listed::Added     ? "added"
                         : change.listed == LineChange::Listed::Removed ? "removed"
                                                                        : "both";
    // The parts are joined by one space, so an empty list of lost pages leaves two spaces before
    // the last word, as in "a both +y - ok>ok  changed". The expected strings depend on that
    // double space.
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
    // The line e has its key on two pages and later on one, so the key stays found while x@e/2 is
    // lost. The line same differs later only in the text around the key.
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
    // The order is that of now, with lines found only in before put after it: gone stands sixth in
    // before and comes last here. A key counts as disappeared when its site fails (c), and one
    // failure replaced by another is no change (down).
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
    // Matched by bare position, b would face the first a and a with x would face a with y. Matched
    // by text and order of repetition, the first two a lines meet their equals and the third, with
    // no partner left, is added.
    const std::vector<LineFinished> now = {line("b", {}), line("a", {"x"}), line("a", {"y"}),
                                           line("a", {"z"})};
    QStringList described;
    for (const LineChange& change : compareRuns(before, now))
        described << describe(change);
    EXPECT_EQ(described, (QStringList{"b added + - ok>ok  changed", "a both + - ok>ok  same",
                                      "a both + - ok>ok  same", "a added +z - ok>ok  changed"}));
}

// Sets just the parts of a summary that these comparisons differ in; the rest keeps its defaults.
KeptRun kept(RunSummary::Ending ending, const QStringList& urls, const QStringList& keywords,
             const QString& options, std::vector<LineFinished> lines) {
    KeptRun run;
    run.summary.ending = ending;
    run.summary.run.urls = urls;
    run.summary.run.keywords = keywords;
    run.summary.run.options = options;
    run.lines = std::move(lines);
    return run;
}

// A key added to the list is no key that appeared, and one taken off is none that disappeared;
// the lines a stopped run never reached are neither new nor removed; what the runs differ in is
// named first.
TEST(CompareKeptRuns, OnlyWhatBothRunsLookedForAndReached) {
    using Ending = RunSummary::Ending;
    // The keyword " Old " is written with spaces and a capital while the line found "old": the two
    // must count as one key.
    const KeptRun before = kept(
        Ending::Finished, {"a", "b", "c"}, {"x", " Old "}, R"({"limit":5})",
        {line("a", {"x", "old"}, {{"old", "a/", "[[old]]"}}), line("b", {}), line("c", {"x"})});
    const KeptRun now = kept(Ending::Stopped, {"a", "b", "c", "d"}, {"x", "new"},
                             R"({"limit":5,"wordForms":true})", {line("a", {"x", "new"})});
    // Both runs looked only for x, so "new" and "old" are dropped from the line a, and so is the
    // hit of "old" on a/, which would otherwise be a lost page.
    const RunComparison comparison = compareKeptRuns(before, now);
    QStringList described;
    for (const LineChange& change : comparison.changes)
        described << describe(change);
    EXPECT_EQ(described, QStringList{"a both + - ok>ok  same"});
    // These are b and c, which have lines in before and none in the stopped run. The address d,
    // reached by neither run, is not counted.
    EXPECT_EQ(comparison.leftOut, 2);
    EXPECT_EQ(comparison.notes(),
              (QStringList{"Списки ключей различаются: +1 −1; сравниваются ключи, которые искали "
                           "оба запуска",
                           "Другие параметры: словоформы",
                           "Не сравнивались строк, до которых запуск не дошёл: 2"}));
    // Finished runs over the same lists and options: nothing to say first, every line compared.
    const KeptRun again = kept(Ending::Finished, {"a", "b", "c"}, {"x", "old"}, "{}",
                               {line("a", {}), line("b", {"x"})});
    // Here " Old " and "old" give no note, nor does a limit of 5 against options that name none.
    // Since this run finished, its missing c is a removed line instead of one left out.
    const RunComparison plain = compareKeptRuns(before, again);
    EXPECT_TRUE(plain.notes().isEmpty());
    EXPECT_EQ(plain.changes.size(), 3u);
    EXPECT_EQ(describe(plain.changes[2]), "c removed + -x ok>ok  changed");
}

} // namespace
