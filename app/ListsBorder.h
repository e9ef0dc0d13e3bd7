#pragma once

#include <QWidget>

#include <functional>

// The border between the lists on the left and the results box: dragged sideways, it hands on how
// far it went since the press, so that the window can widen the one and narrow the other.
class ListsBorder : public QWidget {
public:
    explicit ListsBorder(QWidget* parent);

    std::function<void(int movedBy)> onDrag;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int pressedAt_ = 0; // global x of the press
};
