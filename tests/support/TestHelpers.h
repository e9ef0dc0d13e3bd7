#pragma once

#include "text/TStringList.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

// The entries of a list, for comparing with EXPECT_EQ.
[[nodiscard]] inline std::vector<QString> entriesOf(const TStringList& list) {
    std::vector<QString> result;
    result.reserve(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i)
        result.push_back(list[i]);
    return result;
}

// Runs the calling thread's event loop until object is destroyed or the time is up; true when
// the object is gone. The loop carries out the hand-offs a run makes meanwhile.
inline bool waitForDestroyed(QObject* object, int timeoutMs) {
    const QPointer<QObject> watched = object;
    if (watched) {
        QEventLoop loop;
        QObject::connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !watched;
}
