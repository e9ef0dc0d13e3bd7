/*
 * Turns a left-button drag into steps for onDrag: pressedAt_ follows the pointer, so global
 * positions 100, 103 and 108 give 3 and then 5, even as the strip itself moves.
 */
#include "app/ListsBorder.h"

#include <QMouseEvent>

ListsBorder::ListsBorder(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setObjectName(QStringLiteral("listsBorder"));
    setToolTip(QStringLiteral("Перетащите, чтобы изменить ширину списков"));
}

void ListsBorder::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = int(event->globalPosition().x());
}

void ListsBorder::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int x = int(event->globalPosition().x());
    if (onDrag && x != pressedAt_)
        onDrag(x - pressedAt_);
    pressedAt_ = x;
}
