#pragma once

#include "run/RunEvents.h"

#include <QString>
#include <QStringView>

#include <optional>

// The names of how a run ended, as the history keeps them and programs read them ("finished",
// "stopped", "failed"): one table, both ways.
[[nodiscard]] QString outcomeName(RunEnded::Outcome outcome);
[[nodiscard]] std::optional<RunEnded::Outcome> outcomeNamed(QStringView name);
