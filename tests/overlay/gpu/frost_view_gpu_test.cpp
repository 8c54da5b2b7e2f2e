// The overlay view drawing offscreen and into its window: frames step the snow by the time
// since the last one, the frost renderer follows the drawable's size, the particles lie over
// the frost; the window hides without a compositing manager.
#include "overlay/FrostOverlay.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"
#include "OverlayGpuTestSupport.h"
#include "platform/Clock.h"
#include "platform/Screens.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/WindowRoles.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace gputest;
using namespace overlaygputest;

namespace {

class FrostViewGpuTest : public testing::Test {
protected:
    const GPU& gpu = GPU::shared();
    ManualClock clock { 10 };
    std::shared_ptr<ParticleRandom> random = ParticleRandom::seeded(42);

    FrostViewServices services() { return FrostViewServices { .gpu = &gpu, .clock = &clock, .random = random, .loadAtlas = {} }; }

    // One frame into a fresh w x h target; its pixels (premultiplied BGRA, top row first).
    QImage frame(FrostView& view, int w, int h, double pointsWide = 0)
    {
        auto target = gputest::target(PixelFormat::bgra8Unorm, w, h);
        auto commands = gpu.queue->commandBuffer();
        view.encodeFrame(GpuRenderPassDescriptor::clearing(target, { 1, 0, 0, 1 }), *commands, pointsWide);
        commands->commit();
        commands->waitUntilCompleted();
        return target->toImage();
    }
};

float alphaAt(const QImage& picture, int x, int y) { return qAlpha(picture.pixel(x, y)) / 255.0f; }

// Lays a premultiplied layer over a picture as a compositing manager does: colour =
// layer + picture x (1 - layer alpha), saturated. The layer's light without coverage (the
// firelight, fireflies) has colour above its alpha, which QPainter's arithmetic wraps.
void layOver(QImage& picture, const QImage& layer)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int keep = 255 - qAlpha(in[x]);
            const auto mixed = [&](int s, int d) { return std::min(255, s + (d * keep + 127) / 255); };
            out[x] = qRgba(mixed(qRed(in[x]), qRed(out[x])), mixed(qGreen(in[x]), qGreen(out[x])),
                           mixed(qBlue(in[x]), qBlue(out[x])), mixed(qAlpha(in[x]), qAlpha(out[x])));
        }
    }
}

} // namespace

TEST_F(FrostViewGpuTest, TheFirstFrameMakesTheRendererForTheTargetAndSteps)
{
    FrostView view(QSizeF(400, 300), nullptr, services());
    view.level = 1.0f;
    view.snowRate = 1;
    clock.advance(0.05);
    frame(view, 800, 600);   // twice the pixels: a high-density screen
    FrostRenderer* r = view.renderer();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->widthPx(), 800);
    EXPECT_EQ(r->heightPx(), 600);
    EXPECT_DOUBLE_EQ(r->scale(), 2.0);
    EXPECT_FLOAT_EQ(r->seed(), view.seed());
    EXPECT_EQ(r->wipeW(), 200);   // cells of 2 x 2 points
    EXPECT_EQ(view.lastDraw(), 10.05);
    EXPECT_FLOAT_EQ(view.snow().t(), 0.05f);

    // A frame after a long gap steps the field by at most 0.1 s.
    clock.advance(2);
    frame(view, 800, 600);
    EXPECT_EQ(view.renderer(), r);   // same size: same renderer
    EXPECT_FLOAT_EQ(view.snow().t(), 0.15f);

    // Another pixel size: a new renderer, the wipes gone.
    r->wipe({ 50, 50 }, { 100, 50 });
    clock.advance(0.05);
    frame(view, 400, 300);
    ASSERT_TRUE(view.renderer());
    EXPECT_EQ(view.renderer()->widthPx(), 400);
    EXPECT_DOUBLE_EQ(view.renderer()->scale(), 1.0);
    EXPECT_FALSE(view.renderer()->hasWipes());
    EXPECT_TRUE(view.renderer()->fieldTex());   // the pattern baked afresh
}

TEST_F(FrostViewGpuTest, NothingToShowLeavesTheTargetEmpty)
{
    FrostView view(QSizeF(200, 150), nullptr, services());
    const QImage picture = frame(view, 200, 150);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), 0u) << x << "," << y;
}

TEST_F(FrostViewGpuTest, SnowSettlesOnAWindowsTopEdgeOverTheFrost)
{
    FrostView view(QSizeF(640, 400), nullptr, services());
    view.level = 0.6f;   // frost in the corners
    view.snowRate = 1;
    view.amount = 3;
    view.surfaces = { window(5, 120, 200, 400, 150) };
    // Two minutes of heavy snow at 30 frames per second.
    for (int i = 0; i < 3600; ++i) {
        clock.advance(1.0 / 30);
        if (i % 300 == 299)
            frame(view, 640, 400);
        else
            view.snow().step(1.0f / 30, view.snowRate * view.amount, 0, view.surfaces);
    }
    const QImage picture = frame(view, 640, 400);
    const SnowField::Pile* pile = view.snow().pile(5);
    ASSERT_TRUE(pile);
    EXPECT_GT(pile->total() / pile->columns(), 2.0) << "snow lies on the edge";
    // White snow just above the middle of the edge, none well above it.
    EXPECT_GT(alphaAt(picture, 360, 199), 0.9f);
    EXPECT_GT(qRed(picture.pixel(360, 199)), 180);
    EXPECT_LT(alphaAt(picture, 360, 150), 0.5f);
    // The frosted corner shows under the flakes.
    EXPECT_GT(alphaAt(picture, 3, 3), 0.3f);

    const QString dir = qEnvironmentVariable("VELMORA_RENDER_DIR");
    if (!dir.isEmpty()) {
        QImage under(640, 400, QImage::Format_ARGB32_Premultiplied);
        under.fill(QColor(52, 70, 96));
        QPainter painter(&under);
        painter.fillRect(QRectF(120, 200, 400, 150), QColor(236, 233, 226));
        painter.fillRect(QRectF(120, 200, 400, 22), QColor(188, 190, 198));
        painter.end();
        layOver(under, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QDir().mkpath(dir);
        EXPECT_TRUE(under.save(QDir(dir).filePath(QStringLiteral("overlay-snow-caps.png"))));
    }
}

TEST_F(FrostViewGpuTest, TheWindowStaysHiddenWithoutACompositingManager)
{
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    FakeDesktopEvents events;
    events.compositing = false;
    FrostOverlayWindow w(screens.front(), &events, services());
    EXPECT_EQ(w.frostView().sizePt(), screens.front().qtFrame.size());
    EXPECT_EQ(w.quartzFrame(), screens.front().serverFrame);
    EXPECT_EQ(w.globalFrame(), screens.front().frame);
    EXPECT_TRUE(w.ignoresMouse());
    EXPECT_EQ(WindowRoles::level(&w), WindowLevel::overlay);

    w.orderFront();
    EXPECT_TRUE(w.isSuppressed());
    EXPECT_FALSE(w.isVisible());
    clock.advance(10);
    EXPECT_EQ(w.lastDraw(), clock.now());   // held back on purpose: not a stalled overlay
    emit events.compositingChanged(true);
    EXPECT_FALSE(w.isSuppressed());
    EXPECT_TRUE(w.isVisible());
    // Shown but not exposed yet (the window system's answer is still to come): nothing to
    // draw into, which is no stall, however long a loaded server takes.
    ASSERT_FALSE(w.isExposed());
    clock.advance(10);
    EXPECT_EQ(w.lastDraw(), clock.now());
    // Shown, it is handed to the watch that unmaps it the moment the manager goes.
    EXPECT_EQ(events.watched.count(&w), 1u);
    // Drawn at once when shown, and then by its timer.
    ASSERT_TRUE(spinUntil([&] { return w.frostView().framesDrawn() >= 3; }));
    ASSERT_TRUE(w.frostView().renderer());
    EXPECT_EQ(w.frostView().renderer()->widthPx(), int(std::lround(screens.front().qtFrame.width() * w.devicePixelRatio())));
    EXPECT_EQ(w.lastDraw(), w.frostView().lastDraw());
    emit events.compositingChanged(false);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.isSuppressed());
    w.orderOut();
    emit events.compositingChanged(true);
    EXPECT_FALSE(w.isVisible());   // ordered out stays out
    EXPECT_FALSE(w.isSuppressed());
}

TEST_F(FrostViewGpuTest, AWindowThatDoesNotShowHoldsNoDrawingState)
{
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    FakeDesktopEvents events;
    events.compositing = false;
    FrostOverlayWindow w(screens.front(), &events, services());
    w.frostView().level = 1.0f;
    w.orderFront();
    ASSERT_TRUE(w.isSuppressed());
    // Held back, a frame asked for (as the tick does before pausing it) makes nothing.
    w.frostView().draw();
    EXPECT_EQ(w.frostView().framesDrawn(), 0);
    EXPECT_FALSE(w.frostView().holdsFrame());
    EXPECT_FALSE(w.frostView().renderer());
    // Shown, it draws and keeps its frame.
    emit events.compositingChanged(true);
    ASSERT_TRUE(spinUntil([&] { return w.frostView().framesDrawn() >= 1; }));
    EXPECT_TRUE(w.frostView().holdsFrame());
    EXPECT_TRUE(w.frostView().renderer());
    w.orderOut();
}

TEST_F(FrostViewGpuTest, APausedViewDrawsNothingUntilWoken)
{
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    FrostOverlayWindow w(screens.front(), nullptr, services());
    w.setCompositing(true);
    w.orderFront();
    ASSERT_TRUE(spinUntil([&] { return w.frostView().framesDrawn() >= 1; }));
    w.frostView().setPaused(true);
    const long drawn = w.frostView().framesDrawn();
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(w.frostView().framesDrawn(), drawn);
    w.frostView().setPaused(false);
    EXPECT_TRUE(spinUntil([&] { return w.frostView().framesDrawn() > drawn; }));
    w.orderOut();
}

TEST_F(FrostViewGpuTest, FramesReuseTheFrostLayerUntilItMustChange)
{
    FrostView view(QSizeF(320, 200), nullptr, services());
    view.level = 1.3f;
    view.misty = true;   // condensation without a fire: nothing moves by itself
    const QImage first = frame(view, 320, 200);
    EXPECT_EQ(view.layerCompositions(), 1);
    // What a frame shows is what the renderer composes.
    FrostRenderer direct(320, 200, 1, view.seed(), gpu, clock);
    auto target = gputest::target(PixelFormat::bgra8Unorm, 320, 200);
    {
        auto commands = gpu.queue->commandBuffer();
        FrostUniforms u;
        u.level = 1.3f;
        u.style = 1;
        u.glowPos = { -9999, -9999 };
        u.flicker = 0.88f;
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        direct.encode(pass, *commands, u);
        commands->commit();
        commands->waitUntilCompleted();
    }
    EXPECT_EQ(first, target->toImage());

    for (int i = 0; i < 30; ++i) {
        clock.advance(1.0 / 30);
        EXPECT_EQ(frame(view, 320, 200), first);
    }
    EXPECT_EQ(view.layerCompositions(), 1);   // a second of frames from one composition

    // A wipe shows in the very next frame.
    view.renderer()->wipe({ 20, 100 }, { 300, 100 });
    clock.advance(1.0 / 30);
    const QImage wiped = frame(view, 320, 200);
    EXPECT_EQ(view.layerCompositions(), 2);
    EXPECT_LT(qAlpha(wiped.pixel(160, 100)), qAlpha(first.pixel(160, 100)));

    // Ice glints twinkle: a second of frames composes the layer about four times.
    view.misty = false;
    clock.advance(1.0 / 30);
    frame(view, 320, 200);
    const long before = view.layerCompositions();
    for (int i = 0; i < 30; ++i) {
        clock.advance(1.0 / 30);
        frame(view, 320, 200);
    }
    EXPECT_GE(view.layerCompositions() - before, 3);
    EXPECT_LE(view.layerCompositions() - before, 4);

    // No cold and no glow: no layer is kept.
    view.level = 0;
    clock.advance(1.0 / 30);
    frame(view, 320, 200);
    EXPECT_FALSE(view.frostLayer());
}

// Prints what an overlay frame costs at 1920 x 1080 while frost and snow show: the frame's
// CPU time in this process (llvmpipe's threads included) and the wall time, offscreen
// (encode, commit, wait), averaged over three seconds of frames at 30 per second after a
// minute of snowfall. No figure is asserted.
// The overlay's pipelines are linked before its first frame (as its window does when it
// shows) and the one library is made with the context: drawing every effect, the frost and
// the mist, whole and kept, asks the device for nothing more.
TEST_F(FrostViewGpuTest, DrawingMakesNoPipelineAndCompilesNothing)
{
    GpuDevice& device = *gpu.device;
    ASSERT_EQ(gpu.link(PipelineGroup::overlay), QString());
    const int pipelines = device.pipelinesAsked();
    const int libraries = device.librariesAsked();
    EXPECT_TRUE(gpu.isLinked(PipelineGroup::overlay));
    EXPECT_GE(libraries, 1);
    for (ScreenEffect effect : { ScreenEffect::snow, ScreenEffect::leaves, ScreenEffect::petals, ScreenEffect::fireflies })
        for (bool mist : { false, true }) {
            FrostView view(QSizeF(320, 200), nullptr, services());
            view.setEffect(effect);
            view.level = 1;
            view.misty = mist;
            view.snowRate = 2;
            view.surfaces = { window(1, 40, 80, 200, 100) };
            for (int i = 0; i < 30 * 20; ++i)
                view.snow().step(1.0f / 30, 2, 0, view.surfaces);
            auto kept = gputest::target(PixelFormat::bgra8Unorm, 320, 200);
            std::vector<GpuRegion> damage;
            for (int i = 0; i < 4; ++i) {
                clock.advance(0.5);
                frame(view, 320, 200);
                clock.advance(0.5);
                auto commands = gpu.queue->commandBuffer();
                view.encodeKept(kept, *commands, damage);
                commands->commit();
                commands->waitUntilCompleted();
            }
        }
    EXPECT_EQ(device.pipelinesAsked(), pipelines);
    EXPECT_EQ(device.librariesAsked(), libraries);
}

// Pictures of each season's overlay over its room's painting, with a few window edges
// drawn in, after a while of falling: written only when VELMORA_RENDER_DIR names a folder.
TEST_F(FrostViewGpuTest, PicturesOfTheSeasons)
{
    const QString dir = qEnvironmentVariable("VELMORA_RENDER_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set VELMORA_RENDER_DIR to a folder to write the pictures";
    QDir().mkpath(dir);
    struct Season {
        const char* name;
        const char* painting;
        ScreenEffect effect;
        bool misty;
        float level;
        float seconds;
    };
    const int w = 1280, h = 720;
    const std::vector<SnowSurface> edges { window(1, 90, 330, 380, 250), window(2, 760, 180, 420, 200) };
    for (const Season& s : { Season { "winter", "lodge/lodge-night-cold.jpg", ScreenEffect::snow, false, 0.7f, 90 },
                             Season { "spring", "pixelblossom/pixelblossom-day-cold.jpg", ScreenEffect::petals, true, 0.5f, 60 },
                             Season { "summer", "pixelcamp/pixelcamp-night-cold.jpg", ScreenEffect::fireflies, false, 0, 40 },
                             Season { "autumn", "maple/maple-dusk-cold.jpg", ScreenEffect::leaves, true, 0.6f, 90 } }) {
        FrostView view(QSizeF(w, h), nullptr, services());
        view.setEffect(s.effect);
        view.misty = s.misty;
        view.level = s.level;
        view.snowRate = 1;
        view.amount = 1;
        view.snowMelt = 0.04f;
        view.fireflyAmount = 1;
        view.surfaces = edges;
        for (float t = 0; t < s.seconds; t += 1.0f / 30)
            view.stepParticles(1.0f / 30);
        clock.advance(1.0 / 30);
        const QImage layer = frame(view, w, h);

        QImage picture(QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms/") + QLatin1String(s.painting));
        ASSERT_FALSE(picture.isNull()) << s.painting;
        picture = picture.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        for (const SnowSurface& e : edges) {
            painter.fillRect(e.rect, QColor(236, 233, 226));
            painter.fillRect(QRectF(e.rect.topLeft(), QSizeF(e.rect.width(), 22)), QColor(188, 190, 198));
        }
        painter.end();
        layOver(picture, layer.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("overlay-%1.png").arg(QLatin1String(s.name)))));
    }
}
