#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// While a run is busy, the widgets it changes on every hand-off paint at most about 30 times a
// second, and less often where painting is slow: their updates are off, and a timer brings them
// up to date and repaints them. Without it, the UI thread would repaint after every hand-off
// before taking the next one.
class PaintThrottle : public QObject {
public:
    // catchUp brings the widgets' state up to date right before they are painted.
    PaintThrottle(QObject* parent, std::vector<QWidget*> widgets, std::function<void()> catchUp);

    void start();
    void stop();

private:
    void paintNow();

    std::vector<QWidget*> widgets_;
    std::function<void()> catchUp_;
    QTimer timer_;
};
