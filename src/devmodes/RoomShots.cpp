#include "devmodes/RoomShots.h"

#include "devmodes/LofiShots.h"
#include "devmodes/ShotKit.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"
#include "room/RoomView.h"
#include "shaders/GPU.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace RoomShots {

namespace {

[[noreturn]] void fatal(const char* what)
{
    std::fprintf(stderr, "velmora: %s\n", what);
    std::exit(1);
}

// Draws the frame and waits for it; the target holds it afterwards.
GpuTexturePtr draw(RoomView& view, const RoomUniforms& u)
{
    const int w = int(u.sizePx.x), h = int(u.sizePx.y);
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, w, h);
    descriptor.usage = textureUsageShaderRead | textureUsageRenderTarget;
    descriptor.storageMode = StorageMode::managedStorage;
    GpuTexturePtr texture = GPU::shared().device->makeTexture(descriptor);
    if (!texture)
        fatal("no room render target can be made");
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!commands)
        fatal("no command buffer can be made");
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    view.encode(pass, commands, u);
    commands->commit();
    commands->waitUntilCompleted();
    return texture;
}

} // namespace

void drawAsDesigned(RoomView& view) { view.setTier(DrawTiers::Tier::full); }

QImage frame(RoomView& view, const RoomUniforms& u) { return RenderTest::image(draw(view, u)); }

QImage opaqueFrame(RoomView& view, const RoomUniforms& u) { return LofiTest::image(draw(view, u)); }

QRect fireCrop(const QRectF& firebox, double scale, QSize picture)
{
    const double dx = firebox.width() * 0.12, dy = firebox.height() * 0.12;
    const QRectF grown = firebox.adjusted(-dx, -dy, dx, dy);
    const double left = std::floor(grown.left() * scale), top = std::floor(grown.top() * scale);
    const double right = std::ceil(grown.right() * scale), bottom = std::ceil(grown.bottom() * scale);
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(right, double(picture.width())), y1 = std::min(bottom, double(picture.height()));
    // Also false for NaN edges.
    if (!(x1 > x0 && y1 > y0))
        return {};
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

QRect clippedCrop(long long x, long long y, long long w, long long h, QSize picture)
{
    // 128 bits: the far edges of 64-bit values may lie beyond what 64 bits hold.
    using Wide = __int128;
    Wide x0 = x, x1 = Wide(x) + w;
    Wide y0 = y, y1 = Wide(y) + h;
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    x0 = std::max<Wide>(x0, 0);
    y0 = std::max<Wide>(y0, 0);
    x1 = std::min<Wide>(x1, picture.width());
    y1 = std::min<Wide>(y1, picture.height());
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

} // namespace RoomShots
