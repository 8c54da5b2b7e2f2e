#pragma once

#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuTypes.h"

#include <QPointer>
#include <QSize>
#include <QWindow>

#include <array>

// What a window shows next: a bgra8Unorm texture the frame renders into, top row first.
// Presenting it (GpuCommandBuffer::present) copies it into the window, turned the right
// way up for GL's bottom-up window, and swaps.
class GpuDrawable final {
public:
    const GpuTexturePtr& texture() const { return texture_; }
    QWindow* window() const { return window_; }
    // A pass on the texture that clears it to the surface's clear colour and stores it.
    GpuRenderPassDescriptor renderPassDescriptor() const;

private:
    friend class GpuSurface;
    GpuDrawable(QWindow* window, GpuTexturePtr texture, ClearColor clear)
        : window_(window), texture_(std::move(texture)), clear_(clear) {}

    QPointer<QWindow> window_;
    GpuTexturePtr texture_;
    ClearColor clear_;
};

// Drawables for one QWindow, for a view that draws through the GPU layer. Make it
// before the window is shown: it turns the window into an OpenGL surface with the device's
// format. Keeps at most two drawable textures, used in turn.
class GpuSurface final {
public:
    GpuSurface(GpuDevice& device, QWindow* window);

    QWindow* window() const { return window_; }

    // The drawable's size in pixels: the window's size times its device pixel ratio,
    // unless fixed with setDrawableSize (then the drawable is stretched over the window).
    QSize drawableSize() const;
    // An empty size goes back to following the window.
    void setDrawableSize(QSize size) { fixedSize_ = size; }

    ClearColor clearColor { 0, 0, 0, 1 };

    // The next texture to draw into; nothing while the window is not exposed or has no
    // area (the frame is then skipped).
    GpuDrawablePtr nextDrawable();

private:
    GpuDevice& device_;
    QPointer<QWindow> window_;
    QSize fixedSize_;
    std::array<GpuTexturePtr, 2> textures_;
    int next_ = 0;
};
