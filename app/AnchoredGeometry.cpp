/*
 * Fits a designed rectangle to the window's new size, moving or stretching it on each axis
 * separately.
 */
#include "app/AnchoredGeometry.h"

QRect anchoredGeometry(const QRect& designed, Anchors anchors, QSize designedClient, QSize client) {
    const int dx = client.width() - designedClient.width();
    const int dy = client.height() - designedClient.height();
    QRect rect = designed;
    // With dx = 50, a control 100 wide grows to 150 when anchored left and right; anchored right
    // only, it moves 50.
    if (anchors.left && anchors.right)
        rect.setWidth(qMax(0, designed.width() + dx));
    else if (anchors.right)
        rect.moveLeft(designed.left() + dx);
    if (anchors.top && anchors.bottom)
        rect.setHeight(qMax(0, designed.height() + dy));
    else if (anchors.bottom)
        rect.moveTop(designed.top() + dy);
    return rect;
}
