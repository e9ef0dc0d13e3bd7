#include "app/PaintThrottle.h"

#include <QElapsedTimer>

namespace {

// Paints come at most this often, and further apart when painting is slow: it takes at most a
// twentieth of the UI thread's time, so that a run's hand-offs seldom wait behind a repaint.
constexpr int PaintIntervalMs = 33;
constexpr int PaintShareDivisor = 20;

} // namespace

PaintThrottle::PaintThrottle(QObject* parent, std::vector<QWidget*> widgets,
                             std::function<void()> catchUp)
    : QObject(parent), widgets_(std::move(widgets)), catchUp_(std::move(catchUp)) {
    timer_.setInterval(PaintIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { paintNow(); });
}

void PaintThrottle::start() {
    if (timer_.isActive())
        return;
    for (QWidget* widget : widgets_)
        widget->setUpdatesEnabled(false);
    timer_.start();
}

void PaintThrottle::stop() {
    if (!timer_.isActive())
        return;
    timer_.stop();
    catchUp_();
    for (QWidget* widget : widgets_) {
        widget->setUpdatesEnabled(true);
        widget->update();
    }
}

void PaintThrottle::paintNow() {
    QElapsedTimer painting;
    painting.start();
    catchUp_();
    for (QWidget* widget : widgets_) {
        widget->setUpdatesEnabled(true);
        widget->repaint();
        widget->setUpdatesEnabled(false);
    }
    timer_.setInterval(qMax<qint64>(PaintIntervalMs, PaintShareDivisor * painting.elapsed()));
}
