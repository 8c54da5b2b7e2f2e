#pragma once

#include <QRect>
#include <vector>

class QWindow;

// The visible shape of a window (the X Shape extension's bounding region). Without a
// compositing manager a transparent window shows black where it draws nothing; cut to
// what it draws, it shows only its picture.
namespace WindowShape {

// Whether a compositing manager runs on the display now (the owner of _NET_WM_CM_Sn; one
// round trip). False without an X display.
bool compositingManagerRunning();

// Only these rectangles of the window show (device pixels, origin top left); an empty
// list shows nothing. The window is made if it has no native window yet. Nothing without
// an X display.
void setBounding(QWindow* window, const std::vector<QRect>& rects);
// The whole window shows again.
void clearBounding(QWindow* window);
// The rectangles that show now, as the X server holds them (one round trip); nothing
// without a native window or an X display.
std::vector<QRect> bounding(const QWindow* window);

} // namespace WindowShape
