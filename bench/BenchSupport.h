#pragma once

#include "support/RecordingWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The figures are those of a machine with two processors: on one with more, the benchmark and
// every process it starts keep to the first two it may use.
inline void keepToTwoProcessors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) <= 2)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    if (sched_setaffinity(0, sizeof two, &two) == 0)
        std::printf("on 2 of the machine's %d processors\n", CPU_COUNT(&allowed));
}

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

// Writes the lines into the file at path, one per line, in UTF-8; gives path.
inline QString writeLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(lines.join(u'\n').toUtf8());
    return path;
}
