#pragma once

#include "run/RunEvents.h"

#include <QString>
#include <QStringList>

#include <vector>

// A failure as text: "-" for none, "!" and its message (which may be empty) for one.
[[nodiscard]] QString failureText(const FailureMessage& failure);

// An event as text, without the time it happened, for comparing runs event by event.
[[nodiscard]] QString eventText(const RunEvent& event);
[[nodiscard]] QStringList eventTexts(const std::vector<RunEvent>& events);

// A run's log lines as two runs of the same input share them: the log file's name, which holds
// the tick counter at its writing, read as log-N.txt.
[[nodiscard]] QStringList comparableLog(const QStringList& log);
