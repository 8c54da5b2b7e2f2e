#pragma once

#include <QList>
#include <QRectF>
#include <optional>

class QWindow;

// Where one of our desktop windows lives in the window stack. Every level is borderless,
// joins every workspace (sticky), stays out of the taskbar, the pager and window cycling,
// and never takes the keyboard focus.
enum class WindowLevel {
    desktop,      // behind everything, as the desktop picture (_NET_WM_WINDOW_TYPE_DESKTOP)
    hotspotPanel, // a desktop window too, kept above our desktop-level windows
    overlay,      // above ordinary windows (a dock kept above: _NET_WM_WINDOW_TYPE_DOCK, ABOVE)
    fireplace,    // as the overlay, and above our overlays
};

namespace WindowRoles {

// Gives the window its level. Best called before the window is first shown; a window that
// is already visible is hidden and shown again so that the window manager takes the new
// role. The role is kept: it is written again every time the window is shown (the window
// manager forgets it when a window is hidden). Do not change the window's Qt flags
// afterwards. On another Qt platform (tests on "offscreen") only the Qt flags are set.
void apply(QWindow* window, WindowLevel level);

// The role given, if any.
std::optional<WindowLevel> level(const QWindow* window);

// Click-through: with true the window's input region is empty, so clicks, drags and the
// pointer reach whatever lies below it; with false it takes the mouse again everywhere.
// Cheap (no round trip); callers still write it only when it changes.
void setIgnoresMouse(QWindow* window, bool ignores);
bool ignoresMouse(const QWindow* window);

// Takes the mouse only inside these rectangles (window points, origin top left); an empty
// list takes it nowhere (the same as ignoring the mouse). setIgnoresMouse replaces it.
void setInputRegion(QWindow* window, const QList<QRectF>& rects);

// Shows the window only inside these rectangles (window points, origin top left): its
// shape. An empty list shows nothing; nothing at all shows the whole window again. The
// server takes the mouse only where the window shows and its input region allows.
void setVisibleRegion(QWindow* window, const std::optional<QList<QRectF>>& rects);

} // namespace WindowRoles
