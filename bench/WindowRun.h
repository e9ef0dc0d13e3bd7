#pragma once

#include "app/TMainForm.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

// The wall time of one run of the real window, from «СТАРТ» until the run's object is gone, in
// seconds.
inline double secondsOfWindowRun(TMainForm& form) {
    QElapsedTimer clock;
    clock.start();
    form.StartButtonClick();
    const QPointer<TScraper> run = form.Scraper;
    QEventLoop loop;
    QObject::connect(run, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (run)
        loop.exec();
    return double(clock.nsecsElapsed()) / 1e9;
}
