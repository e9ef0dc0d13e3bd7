#include "history/HistoryRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

LineFinished lineOf(int index, const QString& url, FailureMessage failure = {}) {
    LineFinished line;
    line.index = index;
    line.line = url;
    line.url = url;
    if (!failure) {
        line.found << "ключ";
        line.hits.push_back({"ключ", url, "…слова [[ключ]] слова…"});
    }
    line.failure = std::move(failure);
    return line;
}

class HistoryRecorderTest : public testing::Test {
protected:
    QTemporaryDir folder;
    QString file = folder.filePath("history.sqlite");
    QStringList told;

    std::unique_ptr<HistoryRecorder> recorder(const QString& path) {
        return std::make_unique<HistoryRecorder>(
            path, 0, RunRecord{0, "{}", {"http://a/", "http://b/"}, {"ключ"}, "test"}, std::nullopt,
            [this](const QString& problem) { told << problem; });
    }
};

// A run that fails after a line that answered and two whose sites failed (one without a message:
// still a failure): the lines, their failures and the run's message are kept, and nothing is told.
TEST_F(HistoryRecorderTest, ARunThatFailsInTheMiddleKeepsItsLinesAndItsFailure) {
    const std::vector<LineFinished> lines{lineOf(0, "http://a/"),
                                          lineOf(1, "http://b/", QStringLiteral("HTTP 500")),
                                          lineOf(2, "http://c/", QStringLiteral(""))};
    {
        const std::unique_ptr<HistoryRecorder> history = recorder(file);
        history->record(eventNow(RunStarted{}));
        for (const LineFinished& line : lines)
            history->record(eventNow(line));
        history->record(eventNow(RunEnded{RunEnded::Outcome::Failed, "сбой прогона", false}));
    }
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    HistoryDatabase database(file);
    const std::vector<RunSummary> runs = database.runs();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].ending, RunSummary::Ending::Failed);
    EXPECT_EQ(runs[0].message, "сбой прогона");
    EXPECT_EQ(runs[0].done, 3);
    EXPECT_EQ(runs[0].found, 1);
    EXPECT_EQ(runs[0].failed, 2);
    const std::vector<LineFinished> kept = database.lines(runs[0].id);
    ASSERT_EQ(kept.size(), 3U);
    EXPECT_EQ(kept[0].hits, lines[0].hits);
    EXPECT_FALSE(kept[0].failure);
    EXPECT_EQ(kept[1].failure, lines[1].failure);
    EXPECT_TRUE(kept[2].failure);
}

// A recorder that goes before the run's end writes the lines handed to it; the run has no end.
TEST_F(HistoryRecorderTest, ARecorderGoneBeforeTheEndKeepsTheLinesHandedOver) {
    {
        const std::unique_ptr<HistoryRecorder> history = recorder(file);
        history->record(eventNow(RunStarted{}));
        history->record(eventNow(lineOf(0, "http://a/")));
    }
    HistoryDatabase database(file);
    const std::vector<RunSummary> runs = database.runs();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_FALSE(runs[0].endedMs);
    EXPECT_EQ(database.lines(runs[0].id).size(), 1U);
}

// A file that cannot be opened is told once, however many lines come after, and left alone.
TEST_F(HistoryRecorderTest, AFileThatCannotBeOpenedIsToldOnce) {
    {
        const std::unique_ptr<HistoryRecorder> history = recorder(folder.path()); // a folder
        history->record(eventNow(RunStarted{}));
        history->record(eventNow(lineOf(0, "http://a/")));
        history->record(eventNow(lineOf(1, "http://b/")));
        history->record(eventNow(RunEnded{}));
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Не удалось записать историю в файл " + folder.path()))
        << told[0].toStdString();
}

} // namespace
