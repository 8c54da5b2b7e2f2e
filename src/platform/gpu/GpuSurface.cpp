/*
 * Gives a window textures to draw into and settles how finished frames reach it: through a GL
 * surface, or as pixels put into a plain X window. The choice is made in the constructors and kept
 * in the target that every drawable is built with. nextDrawable() yields null until ready() holds,
 * which for a surface made without a device means after attach(). showPicture() needs no device
 * and writes into a plain window's staging image.
 */
#include "platform/gpu/GpuSurface.h"

#include "platform/Log.h"
#include "platform/RowBands.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/x11/WindowImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Defined here, where WindowImage is a complete type, as destroying the held image requires.
GpuSurfaceTarget::~GpuSurfaceTarget() = default;

GpuRenderPassDescriptor GpuDrawable::renderPassDescriptor() const
{
    return GpuRenderPassDescriptor::clearing(texture_, clear_);
}

GpuSurface::GpuSurface(GpuDevice& device, QWindow* window, SurfaceOpacity opacity)
    : device_(&device), target_(std::make_shared<GpuSurfaceTarget>())
{
    target_->window = window;
    target_->device = &device;
    if (!window)
        return;
    const bool software = device.isSoftwareRenderer() && QGuiApplication::platformName() == QLatin1String("xcb");
    // A plain window is left without a GL surface type, so it must not have a native handle yet:
    // the type takes effect when the handle is made.
    if (opacity == SurfaceOpacity::opaque && software && !window->handle() && WindowImage::screenTakesPixels()) {
        target_->plain = true;
        target_->pixels = true;
        return;
    }
    // Qt applies the surface type and format when it creates the native window, so both must be
    // set before that.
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

// Makes the window plain before any device is at hand. showPicture() can fill it once it is
// exposed; drawables need attach() first.
GpuSurface::GpuSurface(QWindow* window) : target_(std::make_shared<GpuSurfaceTarget>())
{
    target_->window = window;
    if (!window || window->handle() || !plainBeforeDevice()) {
        Log::error(QStringLiteral("GPU: a window cannot be made plain before the GPU context; it shows nothing"));
        return;
    }
    target_->plain = true;
    target_->pixels = true;
}

bool GpuSurface::plainBeforeDevice()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !WindowImage::screenTakesPixels())
        return false;
    // Mesa's switch for software rendering. "1" or "yes" settles the answer; unset, empty, "0" and
    // "false" in any case leave it to what the display offers.
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!forced.isEmpty() && forced != "0" && forced.toLower() != "false")
        return true;
    return !WindowImage::displayOffersGpu();
}

void GpuSurface::attach(GpuDevice& device)
{
    device_ = &device;
    target_->device = &device;
    // A GPU after all (the display said otherwise): its frames still reach the plain window
    // as pixels, read back from the GPU.
    if (target_->plain && !device.isSoftwareRenderer())
        Log::debug(QStringLiteral("GPU: a window made plain for a software renderer is drawn by %1")
                       .arg(device.rendererName()));
}

QSize GpuSurface::drawableSize() const
{
    if (!fixedSize_.isEmpty())
        return fixedSize_;
    QWindow* window = target_->window;
    if (!window)
        return {};
    // Device pixels, rounded to the nearest: a width of 801 at ratio 1.25 is 1001.25 and gives
    // 1001.
    const double ratio = window->devicePixelRatio();
    return { static_cast<int>(std::lround(window->width() * ratio)), static_cast<int>(std::lround(window->height() * ratio)) };
}

bool GpuSurface::ready() const
{
    QWindow* window = target_->window;
    return device_ && window && window->isExposed() && (target_->plain || window->surfaceType() == QSurface::OpenGLSurface)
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
    // A slot is remade when it is empty or the size has changed, each at its own turn. If making
    // fails the slot is left null, and a later call tries again.
    if (!texture || texture->width() != size.width() || texture->height() != size.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        texture = device_->makeTexture(descriptor);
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

void GpuSurface::releaseAll()
{
    releaseDrawables();
    target_->image.reset();
    target_->scaled = nullptr;
}

int GpuSurface::drawablesHeld() const
{
    return int(std::count_if(textures_.begin(), textures_.end(), [](const GpuTexturePtr& t) { return bool(t); }));
}

// Wraps a texture of the caller's instead of one from textures_, leaving the rotation alone. It
// must have the format and render-target usage that nextDrawable() gives its own; its size is not
// compared with the window's.
GpuDrawablePtr GpuSurface::drawableFor(const GpuTexturePtr& texture)
{
    if (!ready() || !texture || texture->pixelFormat() != PixelFormat::bgra8Unorm
        || !(texture->usage() & textureUsageRenderTarget))
        return nullptr;
    return GpuDrawablePtr(new GpuDrawable(target_, texture, clearColor));
}

bool GpuSurface::showPicture(const QImage& picture)
{
    QWindow* window = target_->window;
    if (!target_->plain || picture.isNull() || !window || !window->isExposed())
        return false;
    // Taken from the window itself, not from drawableSize(), so a fixed size has no effect here
    // and the picture fills the window.
    const QSize size(static_cast<int>(std::lround(window->width() * window->devicePixelRatio())),
                     static_cast<int>(std::lround(window->height() * window->devicePixelRatio())));
    if (size.isEmpty())
        return false;
    if (!target_->image)
        target_->image = std::make_unique<WindowImage>(window);
    std::uint8_t* pixels = target_->image->isValid() ? target_->image->pixels(size) : nullptr;
    if (!pixels)
        return false;
    // The staging image's bytes are blue, green, red, alpha: RGB32 on this machine.
    QImage staging(pixels, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
    if (picture.size() == size) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(staging.scanLine(y), rgb.constScanLine(y), std::size_t(size.width()) * 4);
    } else {
        // In bands of rows on a few threads, each painter on its own rows of the staging
        // image; every row is filtered as it would be in one pass.
        const auto band = [&](int from, int to) {
            // The band's image begins at its first row and the painter is shifted up by as much:
            // for rows 250 to 500 the scaled picture's row 250 lands on row 0. Each band draws to
            // the same full-size rectangle, so the scale agrees between them.
            QImage rows(pixels + std::size_t(from) * std::size_t(size.width()) * 4, size.width(), to - from,
                        size.width() * 4, QImage::Format_RGB32);
            QPainter painter(&rows);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Replaces what the staging image holds from the last picture; blending would let it
            // show through a transparent one.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.translate(0, -from);
            painter.drawImage(QRect(QPoint(0, 0), size), picture);
        };
        // The bands must all be done when this returns: band refers to locals, and put() sends the
        // rows next.
        inRowBands(size.height(), band);
    }
    target_->image->put({ QRect(QPoint(0, 0), size) });
    return true;
}
