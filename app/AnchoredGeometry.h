#pragma once

#include <QRect>
#include <QSize>

// Edges of the window that a control keeps a fixed distance to; anchored to both opposite
// edges, it grows with the window in that direction.
struct Anchors {
    bool left = true;
    bool top = true;
    bool right = false;
    bool bottom = false;
};

// Where a control designed at `designed` in a client area of `designedClient` goes when the
// client area is `client`.
[[nodiscard]] QRect anchoredGeometry(const QRect& designed, Anchors anchors, QSize designedClient,
                                     QSize client);
