#pragma once

#include "platform/x11/WindowList.h"

#include <QRectF>

#include <cstdint>
#include <vector>

// One snow-bearing top edge: of a window, of the Dock strip or of a custom dock's bar.
// Coordinates are overlay-local points: origin at the top left of the screen, y down.
struct SnowSurface {
    // A closed range [lo, hi] of x along the top edge; lo <= hi.
    struct Span {
        double lo = 0;
        double hi = 0;
        bool operator==(const Span&) const = default;
    };

    // The id of a snow field's ground line.
    static constexpr std::int64_t groundId = -1;

    // Keys the snow field's pile on this edge. The window number for windows that have
    // one; a window without a number (0) gets an id of its own below -1, so that two such
    // windows never share a pile (see WindowSurfaces::surfaces).
    std::int64_t id = 0;
    // The window's rectangle (for the Dock: its strip; for a custom dock: its bar). Its top
    // edge (top()) carries the snow.
    QRectF rect;
    // The x ranges of the top edge that snow may settle on: not hidden by windows in front,
    // at least 2 points in from the side edges. Never empty; sorted left to right.
    std::vector<Span> spans;
    // How high snow may pile, in points: 15 on windows, 20 on the Dock and a custom dock.
    float maxHeight = 15;
    // The Dock or a custom dock's bar.
    bool isDock = false;
    // Radius of the rounded top corners: 10 for windows, 16 for the Dock, the bar's own
    // radius for a custom dock.
    double cornerRadius = 10;

    bool operator==(const SnowSurface&) const = default;

    // The surface of a list with this id; none when its window went away.
    static const SnowSurface* find(const std::vector<SnowSurface>& surfaces, std::int64_t id)
    {
        for (const SnowSurface& s : surfaces)
            if (s.id == id)
                return &s;
        return nullptr;
    }
};

// Turns the window list into snow surfaces and answers whether parts of the desktop are
// hidden behind other programs' windows. No state: each call works on the list it is given.
// Main thread only (a custom dock's settings are cached, see CustomDocks.h).
//
// Which entries count:
// - layer WindowLayer::dock with owner CustomDocks::ownerName ("PelvaneDock"): the custom
//   dock; its bar (from the dock's settings file) bears snow like the Dock;
// - any other entry of layer WindowLayer::dock: the Dock (on Linux every dock or panel
//   window other than a top panel; the window list names them all "Dock"). Only a dock that
//   reaches into this screen's bottom strip of height dockHeight counts; its surface is
//   that strip under the dock's horizontal extent;
// - ordinary windows (layer WindowLayer::normal);
// - nothing of this process, nothing with alpha 0.1 or less, nothing smaller than 80 x 40.
namespace WindowSurfaces {

// The surfaces of one screen, in window-list order (front-most first).
//   list:       on-screen windows, front-most first, window-server coordinates
//   screen:     the screen's frame in window-server coordinates
//   menuBar:    the height taken from the top of the screen (screen top to work-area top);
//               an edge within 8 points below it bears no snow
//   dockHeight: the height of the Dock strip along the bottom (work-area bottom to screen
//               bottom); 4 or less: the Dock does not stand along this screen's bottom
// Every counted window hides the edges of the windows behind it within 20 points below its
// bottom; a window off the screen's sides (its first span would be empty) bears no snow
// but still hides what lies behind it.
std::vector<SnowSurface> surfaces(const std::vector<WindowInfo>& list, const QRectF& screen, double menuBar,
                                  double dockHeight);
// The same with the process whose windows are left out given (tests).
std::vector<SnowSurface> surfaces(const std::vector<WindowInfo>& list, const QRectF& screen, double menuBar,
                                  double dockHeight, std::int32_t ownProcess);

// True when every rectangle (window-server coordinates) is hidden behind opaque (alpha above
// 0.9) ordinary windows of other programs, larger than 40 x 40 points; 96 points of each
// rectangle are sampled. Rectangles 1 point wide or high or less are ignored. False when no
// window can hide anything.
bool covers(const std::vector<QRectF>& rects, const std::vector<WindowInfo>& list);
bool covers(const std::vector<QRectF>& rects, const std::vector<WindowInfo>& list, std::int32_t ownProcess);

// This process's id: its windows never bear snow and never hide anything.
std::int32_t ownProcess();

} // namespace WindowSurfaces
