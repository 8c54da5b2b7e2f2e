#include "lofi/LofiView.h"

#include "shaders/GPU.h"
#include "platform/gpu/GpuSurface.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<LofiView> LofiView::make(QSizeF frame, const LofiSpec& spec, double backing, const Clock& clock)
{
    return make(frame, LofiRenderer::make(spec), backing, clock);
}

std::unique_ptr<LofiView> LofiView::make(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing,
                                         const Clock& clock)
{
    if (!renderer)
        return nullptr;
    return std::unique_ptr<LofiView>(new LofiView(frame, std::move(renderer), backing, clock));
}

LofiView::LofiView(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing, const Clock& clock)
    : renderer_(std::move(renderer)), clock_(clock), t0_(clock.now()), lastFrame_(t0_), frame_(frame),
      backing_(backing > 0 ? backing : 2)
{
    updateDrawableSize();
}

void LofiView::setFrameSize(QSizeF size)
{
    frame_ = size;
    updateDrawableSize();
}

void LofiView::setBackingScale(double backing)
{
    backing_ = backing > 0 ? backing : 2;
    updateDrawableSize();
}

QSize LofiView::drawableSizeFor(QSizeF bounds, QSizeF plate, double backing)
{
    const double w = bounds.width(), h = bounds.height();
    if (!(w > 0) || !(h > 0))
        return {};
    const double pw = plate.width() > 0 ? plate.width() : 2560;
    const double ph = plate.height() > 0 ? plate.height() : 1440;
    const double f = 1 / std::max(w / pw, h / ph);
    const double s = f >= 1 ? std::min(f, backing) : std::min(1.0, backing);
    return { int(std::lround(w * s)), int(std::lround(h * s)) };
}

void LofiView::updateDrawableSize()
{
    const QSize size = drawableSizeFor(frame_, renderer_->plateSize(), backing_);
    if (!size.isEmpty() && size != drawableSize_)
        drawableSize_ = size;
}

bool LofiView::draw(GpuSurface& surface)
{
    if (drawableSize_.isEmpty())
        return false;
    if (surface.drawableSize() != drawableSize_)
        surface.setDrawableSize(drawableSize_);
    GpuDrawablePtr drawable = surface.nextDrawable();
    if (!drawable || !drawable->texture())
        return false;
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!commands)
        return false;
    const double now = clock_.now();
    const double before = lastFrame_;
    const double dt = std::clamp(now - lastFrame_, 0.0, maxStep);
    lastFrame_ = now;
    const QSize size(drawable->texture()->width(), drawable->texture()->height());
    const double pointScale = size.width() / std::max(1.0, frame_.width());
    const double t = std::fmod(std::max(now - t0_, 0.0), clockWrap);
    if (!renderer_->encode(drawable->renderPassDescriptor(), commands, size, float(pointScale), float(t),
                           float(dt))) {
        lastFrame_ = before;   // the step is taken by the next frame drawn
        return false;
    }
    commands->present(drawable);
    commands->commit();
    return true;
}
