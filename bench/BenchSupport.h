#pragma once

#include "support/RecordingWindow.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

// The wall time of one whole run on a recording window, in seconds.
inline double secondsOfRun(RecordingWindow& window, const ProgramSettings& settings) {
    QElapsedTimer clock;
    clock.start();
    window.start(settings);
    window.waitForEnd(600000);
    return double(clock.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
