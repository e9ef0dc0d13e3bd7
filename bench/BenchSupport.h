#pragma once

#include "support/RecordingWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The benchmarks measure the program on two processors, beside servers that stand for the sites'
// machines. On a machine with more, the program keeps to the first two it may use
// (keepToTwoProcessors, first thing in main: every thread and process started afterwards inherits
// them), and the servers built while a ServersApart is in scope run on the rest, so that serving
// the pages takes nothing from the program, as a site's own machine would. On two, they share.
inline cpu_set_t& serversProcessors() {
    static cpu_set_t processors;
    return processors;
}

inline void keepToTwoProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&serversProcessors());
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) <= 2)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        CPU_SET(cpu, kept++ < 2 ? &two : &serversProcessors());
    }
    if (sched_setaffinity(0, sizeof two, &two) == 0)
        std::printf("the program on 2 of the machine's %d processors, its servers on the rest\n",
                    CPU_COUNT(&allowed));
    else
        CPU_ZERO(&serversProcessors());
}

class ServersApart {
public:
    ServersApart() {
        apart_ = CPU_COUNT(&serversProcessors()) > 0 &&
                 sched_getaffinity(0, sizeof program_, &program_) == 0 &&
                 sched_setaffinity(0, sizeof serversProcessors(), &serversProcessors()) == 0;
    }
    ServersApart(const ServersApart&) = delete;
    ServersApart& operator=(const ServersApart&) = delete;
    ~ServersApart() {
        if (apart_)
            sched_setaffinity(0, sizeof program_, &program_);
    }

private:
    cpu_set_t program_;
    bool apart_ = false;
};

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
