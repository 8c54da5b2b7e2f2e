#pragma once

#include "lofi/LofiRenderer.h"
#include "platform/Clock.h"

#include <QSize>
#include <QSizeF>

#include <memory>

class GpuSurface;

// Owns a scene's renderer and draws it into a window's drawables, once per tick of the
// window's display timer. Time runs from the view's making and wraps every hour; a frame's
// step is at most 0.05 s, so that what moves by steps resumes where it stood after a
// pause while what follows the clock goes on from now. Main thread only.
class LofiView final {
public:
    // Nothing when the scene's painting is missing.
    static std::unique_ptr<LofiView> make(QSizeF frame, const LofiSpec& spec, double backing,
                                          const Clock& clock = Clock::media());
    static std::unique_ptr<LofiView> make(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing,
                                          const Clock& clock = Clock::media());

    LofiRenderer& renderer() { return *renderer_; }
    const LofiRenderer& renderer() const { return *renderer_; }

    QSizeF frameSize() const { return frame_; }
    void setFrameSize(QSizeF size);
    void setBackingScale(double backing);
    // Never finer than the painting: as many pixels per point as the painting offers where
    // it covers the view, at most the backing scale, and at least one when it offers less.
    QSize drawableSize() const { return drawableSize_; }
    static QSize drawableSizeFor(QSizeF bounds, QSizeF plate, double backing);

    // One frame into the surface's next drawable, presented; false when skipped (no
    // drawable, no command buffer, or the renderer skipped it).
    bool draw(GpuSurface& surface);

    static constexpr double maxStep = 0.05;
    static constexpr double clockWrap = 3600;
    double startTime() const { return t0_; }
    double lastFrameTime() const { return lastFrame_; }

private:
    LofiView(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing, const Clock& clock);
    void updateDrawableSize();

    std::unique_ptr<LofiRenderer> renderer_;
    const Clock& clock_;
    const double t0_;
    double lastFrame_;
    QSizeF frame_;
    double backing_;
    QSize drawableSize_;
};
