#pragma once

#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuTypes.h"

#include <QPointer>
#include <QSize>
#include <QWindow>

#include <array>
#include <memory>

class QImage;
class WindowImage;

// How a surface's frames reach its window, shared by the surface and its drawables.
struct GpuSurfaceTarget {
    QPointer<QWindow> window;
    GpuDevice* device = nullptr;
    // Frames drawn by a software renderer go in as pixels (see WindowImage); made on the
    // first present that can use it.
    bool pixels = false;
    // An opaque window left a plain window of the screen's depth: it takes frames only as
    // pixels, stretched first when the drawable is of another size.
    bool plain = false;
    std::unique_ptr<WindowImage> image;
    GpuTexturePtr scaled;
    ~GpuSurfaceTarget();
};

// Whether what lies below a window may show through it.
enum class SurfaceOpacity {
    // The window keeps an alpha channel (a compositing manager blends it).
    translucent,
    // The window covers what lies below it entirely; see GpuSurface.
    opaque,
};

// What a window shows next: a bgra8Unorm texture the frame renders into, top row first.
// Presenting it (GpuCommandBuffer::present) copies it into the window, turned the right
// way up for GL's bottom-up window, and swaps. With a software renderer on X11 the
// drawable's pixels are put into the window instead, only the rectangles that changed when
// the present says which.
class GpuDrawable final {
public:
    const GpuTexturePtr& texture() const { return texture_; }
    QWindow* window() const { return target_ ? target_->window : nullptr; }
    const std::shared_ptr<GpuSurfaceTarget>& target() const { return target_; }
    // A pass on the texture that clears it to the surface's clear colour and stores it.
    GpuRenderPassDescriptor renderPassDescriptor() const;

private:
    friend class GpuSurface;
    GpuDrawable(std::shared_ptr<GpuSurfaceTarget> target, GpuTexturePtr texture, ClearColor clear)
        : target_(std::move(target)), texture_(std::move(texture)), clear_(clear) {}

    std::shared_ptr<GpuSurfaceTarget> target_;
    GpuTexturePtr texture_;
    ClearColor clear_;
};

// Drawables for one QWindow, for a view that draws through the GPU layer. Make it
// before the window is shown: it turns the window into an OpenGL surface with the device's
// format. An opaque window drawn by a software renderer on X11 stays instead a plain
// window of the screen's own depth that frames are put into as pixels: a window with an
// alpha channel over a screen without one is redirected by the X server, composited on
// every change and never reported hidden behind other windows. Keeps at most two
// drawable textures, used in turn; one when frames go in as pixels, which are read back
// when the frame is committed, so no earlier frame still needs its texture.
class GpuSurface final {
public:
    GpuSurface(GpuDevice& device, QWindow* window, SurfaceOpacity opacity = SurfaceOpacity::translucent);
    // An opaque window made a plain one before the GPU context exists, where the display
    // alone tells that a software renderer will draw (plainBeforeDevice()): it shows
    // pictures at once (showPicture), and takes frames once attach() has given it the device.
    explicit GpuSurface(QWindow* window);
    // Whether the display alone tells that OpenGL on it is a software renderer whose opaque
    // windows stay plain (see above): the X display offers no GPU's direct rendering (or
    // LIBGL_ALWAYS_SOFTWARE is set), and the screen takes pixels. Making the context loads
    // the driver, a good part of a second on a software rasteriser; this asks the X server.
    static bool plainBeforeDevice();
    void attach(GpuDevice& device);
    bool hasDevice() const { return device_ != nullptr; }

    QWindow* window() const { return target_->window; }

    // The drawable's size in pixels: the window's size times its device pixel ratio,
    // unless fixed with setDrawableSize (then the drawable is stretched over the window).
    QSize drawableSize() const;
    // An empty size goes back to following the window.
    void setDrawableSize(QSize size) { fixedSize_ = size; }

    ClearColor clearColor { 0, 0, 0, 1 };

    // The next texture to draw into; nothing while the window is not exposed or has no
    // area (the frame is then skipped).
    GpuDrawablePtr nextDrawable();
    // A drawable showing a texture of the caller's (bgra8Unorm, render target, of the
    // drawable size), for a view that keeps its own frame and redraws only what changed;
    // nothing in the same cases as nextDrawable() or when the texture does not fit.
    GpuDrawablePtr drawableFor(const GpuTexturePtr& texture);
    // Whether frames go into the window as pixels (a software renderer on X11), where a
    // present that names the changed rectangles copies only those.
    bool presentsPixels() const { return target_->pixels; }
    // Whether the window was left a plain window of the screen's depth (see above).
    bool isPlainWindow() const { return target_->plain; }
    // Puts a picture drawn by the processor into a plain window at once (see above), stretched
    // over it when of another size: what the window shows until its first frame, which may
    // wait for the GPU's programs. False when the window is not a plain one, not exposed, or
    // cannot take pixels; the window then shows what it would without it.
    bool showPicture(const QImage& picture);
    // Drops the drawable textures, for a view that presents only textures of its own for
    // now; nextDrawable() makes one again when asked.
    void releaseDrawables();
    // Also lets go of the pixels shared with the X server (a window hidden entirely draws
    // nothing): made again by the next present.
    void releaseAll();
    // How many drawable textures the surface holds.
    int drawablesHeld() const;

private:
    bool ready() const;

    GpuDevice* device_ = nullptr;
    std::shared_ptr<GpuSurfaceTarget> target_;
    QSize fixedSize_;
    std::array<GpuTexturePtr, 2> textures_;
    int next_ = 0;
};
