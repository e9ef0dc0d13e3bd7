#pragma once

#include "run/RunEvents.h"

#include <QString>

// A failure as text: "-" for none, "!" and its message (which may be empty) for one.
[[nodiscard]] QString failureText(const FailureMessage& failure);

// An event as text, without the time it happened, for comparing runs event by event.
[[nodiscard]] QString eventText(const RunEvent& event);
