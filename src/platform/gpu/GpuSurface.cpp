#include "platform/gpu/GpuSurface.h"

#include "platform/Log.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/x11/WindowImage.h"

#include <QGuiApplication>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

GpuSurfaceTarget::~GpuSurfaceTarget() = default;

GpuRenderPassDescriptor GpuDrawable::renderPassDescriptor() const
{
    return GpuRenderPassDescriptor::clearing(texture_, clear_);
}

GpuSurface::GpuSurface(GpuDevice& device, QWindow* window, SurfaceOpacity opacity)
    : device_(device), target_(std::make_shared<GpuSurfaceTarget>())
{
    target_->window = window;
    target_->device = &device;
    if (!window)
        return;
    const bool software = device.isSoftwareRenderer() && QGuiApplication::platformName() == QLatin1String("xcb");
    if (opacity == SurfaceOpacity::opaque && software && !window->handle() && WindowImage::screenTakesPixels()) {
        target_->plain = true;
        target_->pixels = true;
        return;
    }
    if (!window->handle()) {
        window->setSurfaceType(QSurface::OpenGLSurface);
        window->setFormat(GpuDevice::surfaceFormat());
    } else if (window->surfaceType() != QSurface::OpenGLSurface) {
        Log::error(QStringLiteral("GPU: a window made before its GpuSurface cannot show GPU drawing"));
    }
    // A software renderer copies a GL window's whole frame through the X server twice per
    // swap; putting the frame's pixels in directly costs one copy of what changed.
    target_->pixels = software;
}

QSize GpuSurface::drawableSize() const
{
    if (!fixedSize_.isEmpty())
        return fixedSize_;
    QWindow* window = target_->window;
    if (!window)
        return {};
    const double ratio = window->devicePixelRatio();
    return { static_cast<int>(std::lround(window->width() * ratio)), static_cast<int>(std::lround(window->height() * ratio)) };
}

bool GpuSurface::ready() const
{
    QWindow* window = target_->window;
    return window && window->isExposed() && (target_->plain || window->surfaceType() == QSurface::OpenGLSurface)
        && !drawableSize().isEmpty();
}

GpuDrawablePtr GpuSurface::nextDrawable()
{
    if (!ready())
        return nullptr;
    const QSize size = drawableSize();
    // Pixels are read back at commit: the texture is free again for the next frame, and a
    // second one would only hold a screenful of memory.
    if (target_->pixels) {
        textures_[1] = nullptr;
        next_ = 0;
    }
    GpuTexturePtr& texture = textures_[std::size_t(next_)];
    next_ = target_->pixels ? 0 : (next_ + 1) % int(textures_.size());
    if (!texture || texture->width() != size.width() || texture->height() != size.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        texture = device_.makeTexture(descriptor);
        if (!texture)
            return nullptr;
    }
    return GpuDrawablePtr(new GpuDrawable(target_, texture, clearColor));
}

void GpuSurface::releaseDrawables()
{
    for (GpuTexturePtr& texture : textures_)
        texture = nullptr;
    next_ = 0;
}

int GpuSurface::drawablesHeld() const
{
    return int(std::count_if(textures_.begin(), textures_.end(), [](const GpuTexturePtr& t) { return bool(t); }));
}

GpuDrawablePtr GpuSurface::drawableFor(const GpuTexturePtr& texture)
{
    if (!ready() || !texture || texture->pixelFormat() != PixelFormat::bgra8Unorm
        || !(texture->usage() & textureUsageRenderTarget))
        return nullptr;
    return GpuDrawablePtr(new GpuDrawable(target_, texture, clearColor));
}
