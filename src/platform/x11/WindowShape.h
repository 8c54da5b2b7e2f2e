#pragma once

#include <QRect>
#include <cstdint>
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
// an X display. A plain frame round it (see plainFrame) takes the same shape at once.
void setBounding(QWindow* window, const std::vector<QRect>& rects);

// A window manager's frame round a shaped window takes the window's shape too, but only
// once the manager has heard of the change: until then it clips what the window draws to
// the old shape, and afterwards it shows the newly cut-in pixels undrawn (black without a
// compositing manager) until the window draws again. So a frame that is nothing but the
// window (no title, no border: the window at its origin, of its size) is given the same
// shape in the same step; the manager's own copy then changes nothing. This gives that
// frame (the X window's parent), or 0 (the root, a decorated frame, no X display).
std::uint32_t plainFrame(std::uint32_t window);

// The whole window shows again.
void clearBounding(QWindow* window);
// The rectangles that show now, as the X server holds them (one round trip); nothing
// without a native window or an X display.
std::vector<QRect> bounding(const QWindow* window);

} // namespace WindowShape
