#pragma once

#include "support/RecordingWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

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

// Writes the lines into the file at path, one per line, in UTF-8; gives path.
inline QString writeLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(lines.join(u'\n').toUtf8());
    return path;
}
