#pragma once

#include "history/HistoryDatabase.h"
#include "history/RunChanges.h"

// How a kept run ended, in the words a person reads («завершён», «ошибка: …») and by the name a
// program reads ("finished", "interrupted").
[[nodiscard]] QString endingWords(const RunSummary& run);
[[nodiscard]] QString endingName(RunSummary::Ending ending);

// What became of a line's failure between two runs, in words; empty when it neither failed then
// nor fails now.
[[nodiscard]] QString failureChangeWords(const LineChange& change);

// A kept run's start or end as local time: "2026-12-16 20:05:03", and ISO 8601 with the offset.
[[nodiscard]] QString localTimeText(qint64 msSinceEpoch);
[[nodiscard]] QString isoTimeText(qint64 msSinceEpoch);
