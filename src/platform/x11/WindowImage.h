#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QWindow;

// Pixels put straight into an X window: a staging image in memory shared with the X server
// (MIT-SHM), or sent in the requests themselves where shared memory is not available (a
// remote display). This is how a frame drawn by a software renderer reaches the screen at
// the cost of a copy of the rectangles that changed, where a GL swap copies and converts the
// whole window twice.
//
// The staging image has the window's size in device pixels, four bytes a pixel in the
// order blue, green, red, alpha (a 32-bit ARGB value on a little-endian machine), top row
// first, rows packed. Main thread only.
class WindowImage final {
public:
    // For the native window of `window` (made here when it has none yet).
    explicit WindowImage(QWindow* window);
    ~WindowImage();
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    // False off X11, when the window's visual does not store pixels as 32-bit
    // little-endian BGR(A), or when the connection broke.
    bool isValid() const;
    bool usesSharedMemory() const;
    // Whether a plain window of the screen's own visual takes pixels this way.
    static bool screenTakesPixels();
    // Whether the display offers a GPU's direct rendering (the DRI2 or DRI3 extension, or
    // NVIDIA's own GLX): without it, OpenGL on this display is a software rasteriser. True
    // when it cannot tell. One round trip, the first time.
    static bool displayOffersGpu();

    // The staging image of that size, ready to be written: it waits until the server has
    // read what was put from it before. Null when no image of that size can be had. Its
    // contents survive between calls of the same size.
    std::uint8_t* pixels(QSize size);
    QSize size() const;
    // Puts these rectangles of the staging image into the window at the same places.
    void put(const std::vector<QRect>& rects);
    // The same, and the window's visible shape (its bounding region, device pixels) set to
    // `shape` at the same moment, on a plain window-manager frame round it too (see
    // WindowShape::plainFrame): the server is held for these requests, so that no other
    // client (a screenshot, the screen itself) meets the new shape over the old pixels,
    // which can be black where the old picture had nothing.
    void put(const std::vector<QRect>& rects, const std::vector<QRect>& shape);

    struct Private;

private:
    std::unique_ptr<Private> d;
};
