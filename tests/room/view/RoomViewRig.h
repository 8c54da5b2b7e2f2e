#pragma once

// A room view of one of the shipped rooms with a fire state of its own, drawn offscreen
// into a bgra8Unorm texture the way the developer modes draw it.

#include "fireplace/FireModel.h"
#include "shaders/GPU.h"
#include "platform/Defaults.h"
#include "room/RoomView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace roomtest {

struct Rig {
    Defaults store;
    ManualClock wall { 1.7e9 };
    ManualClock media { 100 };
    FireModel model { store, wall };
    std::shared_ptr<const RoomScene> scene;
    std::unique_ptr<RoomView> view;

    // bakeLater: the view as a window makes it (see RoomView's constructor).
    explicit Rig(const QString& room, QSizeF frame = { 1920, 1080 }, bool bakeLater = false)
        : Rig(RoomScene::load(room), frame, bakeLater)
    {
        if (!scene)
            ADD_FAILURE() << "room " << room.toStdString() << " does not load";
    }

    Rig(std::shared_ptr<const RoomScene> loaded, QSizeF frame, bool bakeLater = false)
        : scene(std::move(loaded))
    {
        if (!scene)
            return;
        view = std::make_unique<RoomView>(frame, scene, model, nullptr, media, bakeLater);
        view->setBackingScale(1);
    }

    // A burning fire of three logs, the top one half gone.
    void burning(double fuel = 4500)
    {
        model.fuel = fuel;
        model.lit = true;
        model.catchUp = 1;
        model.charAmt = 1.0;
        model.smoke = 0;
        model.frost = 0.3;
    }

    // Out and cold: two logs charred from an earlier fire, frost on the glass.
    void cold(double frost = 1.3)
    {
        model.fuel = 3000;
        model.lit = false;
        model.catchUp = 0;
        model.charAmt = 0.3;
        model.smoke = 0;
        model.frost = frost;
    }

    // The developer modes' settling: show, then one long step finishes any cross-fade
    // and brings the light and the logs to rest.
    void settle(const QString& time)
    {
        view->show(time);
        view->advance(30);
    }

    RoomUniforms uniforms(float time = 12.5f) const
    {
        auto u = view->uniforms(view->drawableSize(), time);
        EXPECT_TRUE(u);
        return u.value_or(RoomUniforms {});
    }

    GpuTexturePtr target() const
    {
        const QSize size = view->drawableSize();
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        return GPU::shared().device->makeTexture(descriptor);
    }

    // One frame into a fresh target, committed and waited for.
    GpuTexturePtr render(const RoomUniforms& u)
    {
        GpuTexturePtr texture = target();
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        auto commands = GPU::shared().queue->commandBuffer();
        view->encode(pass, commands, u);
        commands->commit();
        commands->waitUntilCompleted();
        return texture;
    }
    GpuTexturePtr render(float time = 12.5f) { return render(uniforms(time)); }
};

// Bytes of a bgra8Unorm texture, top row first, four per pixel (b, g, r, a).
inline std::vector<std::uint8_t> pixels(const GpuTexturePtr& texture)
{
    std::vector<std::uint8_t> bytes(std::size_t(texture->width()) * std::size_t(texture->height()) * 4);
    texture->getBytes(bytes.data(), std::size_t(texture->width()) * 4, { 0, 0, texture->width(), texture->height() });
    return bytes;
}

// Leaves the benchmark's pass switches as they were.
struct SkipGuard {
    QSet<QString> saved = RoomView::benchSkip();
    explicit SkipGuard(const QSet<QString>& skip) { RoomView::benchSkip() = skip; }
    ~SkipGuard() { RoomView::benchSkip() = saved; }
};

} // namespace roomtest
