#include "platform/gpu/GpuSurface.h"

#include "platform/Log.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"

#include <QSurfaceFormat>

#include <cmath>

GpuRenderPassDescriptor GpuDrawable::renderPassDescriptor() const
{
    return GpuRenderPassDescriptor::clearing(texture_, clear_);
}

GpuSurface::GpuSurface(GpuDevice& device, QWindow* window) : device_(device), window_(window)
{
    if (!window)
        return;
    if (!window->handle()) {
        window->setSurfaceType(QSurface::OpenGLSurface);
        window->setFormat(GpuDevice::surfaceFormat());
    } else if (window->surfaceType() != QSurface::OpenGLSurface) {
        Log::error(QStringLiteral("GPU: a window made before its GpuSurface cannot show GPU drawing"));
    }
}

QSize GpuSurface::drawableSize() const
{
    if (!fixedSize_.isEmpty())
        return fixedSize_;
    if (!window_)
        return {};
    const double ratio = window_->devicePixelRatio();
    return { static_cast<int>(std::lround(window_->width() * ratio)), static_cast<int>(std::lround(window_->height() * ratio)) };
}

GpuDrawablePtr GpuSurface::nextDrawable()
{
    const QSize size = drawableSize();
    if (!window_ || !window_->isExposed() || window_->surfaceType() != QSurface::OpenGLSurface || size.isEmpty())
        return nullptr;
    GpuTexturePtr& texture = textures_[std::size_t(next_)];
    next_ = (next_ + 1) % int(textures_.size());
    if (!texture || texture->width() != size.width() || texture->height() != size.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        texture = device_.makeTexture(descriptor);
        if (!texture)
            return nullptr;
    }
    return GpuDrawablePtr(new GpuDrawable(window_, texture, clearColor));
}
