// The tier each surface chooses on this machine: full frames measured as the program measures
// them (DrawTiers::FrameMeter, a quarter of the frame interval), at several sizes.
#include "Bench.h"

#include "fireplace/window/FireplaceRender.h"
#include "overlay/FrostOverlay.h"
#include "platform/Clock.h"
#include "room/view/RoomViewRig.h"
#include "shaders/DrawTiers.h"
#include "shaders/GPU.h"

#include <functional>

using DrawTiers::Tier;
using DrawTiers::TierChooser;

namespace {

// Full frames until the chooser has decided; prints its choice.
void choose(const char* surface, QSize size, double fps, const std::function<void(GpuCommandBuffer&)>& frame)
{
    TierChooser chooser(fps, DrawTiers::defaultShare, std::nullopt);
    for (int i = 0; i < 40 && chooser.measuring(); ++i) {
        DrawTiers::FrameMeter meter(chooser, GPU::shared().queue.get());
        const GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
        frame(*commands);
        commands->commit();
        meter.committed(*commands);
    }
    bench::print("%-9s %4d x %-4d at %2.0f fps: full frame %7.2f ms of CPU, budget %6.2f ms -> %s", surface, size.width(),
                 size.height(), fps, chooser.measuredCost() * 1000, chooser.budget() * 1000, DrawTiers::name(chooser.tier()));
}

} // namespace

BENCH_CASE(tiers, "the tier each surface chooses: full frames measured against a quarter of the frame interval")
{
    // The room: the lodge burning at night with snow and frost, at 24 fps.
    for (const QSizeF frame : { QSizeF(1920, 1080), QSizeF(1280, 720), QSizeF(960, 540), QSizeF(640, 360), QSizeF(480, 270), QSizeF(320, 180) }) {
        roomtest::Rig rig(QStringLiteral("lodge"), frame);
        bench::require(bool(rig.view), QStringLiteral("the lodge does not load"));
        rig.burning();
        rig.model.frost = 0.8;
        rig.settle(QStringLiteral("night"));
        rig.view->setTier(Tier::full);
        choose("room", rig.view->drawableSize(), 24, [&](GpuCommandBuffer&) {
            rig.media.advance(1.0 / 24);
            rig.view->step();
            // renderFrame takes its own buffer pointer: a fresh one, committed here.
            auto commands = GPU::shared().queue->commandBuffer();
            rig.view->renderFrame(commands);
            commands->commit();
        });
    }

    // The overlay: frost and a flickering firelight, at 30 fps.
    for (const QSize size : { QSize(1920, 1080), QSize(1280, 720), QSize(960, 540), QSize(640, 360) }) {
        ManualClock clock(100);
        FrostView view(QSizeF(size), nullptr, FrostViewServices { .gpu = &GPU::shared(), .clock = &clock, .random = {}, .loadAtlas = {} });
        view.setTier(Tier::full);
        view.level = 1.1f;
        view.glow = 0.8f;
        view.glowPos = QPointF(size.width() * 0.8, size.height() * 0.85);
        view.snowRate = 0.5f;
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        const GpuTexturePtr kept = GPU::shared().device->makeTexture(descriptor);
        choose("overlay", size, 30, [&](GpuCommandBuffer& commands) {
            clock.advance(1.0 / 30);
            std::vector<GpuRegion> damage;
            view.encodeKept(kept, commands, damage);
        });
    }

    // The fireplace window: a lit fire, each frame's own picture, at 30 fps.
    FireLayers layers;
    for (const int scale : { 1, 2 }) {
        FireUniforms u = firetest::litFire();
        u.sizePx = Float2 { 260.0f * scale, 200.0f * scale };
        u.scale = float(scale);
        const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 260 * scale, 200 * scale);
        choose("fireplace", QSize(260 * scale, 200 * scale), 30, [&](GpuCommandBuffer& commands) {
            u.time += 1.0f / 30;
            layers.encode(GpuRenderPassDescriptor::clearing(target, ClearColor {}), commands, u);
        });
    }
    bench::print("on %s", qPrintable(bench::rendererName()));
}
