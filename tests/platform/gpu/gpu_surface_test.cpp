/*
 * Shows real windows through GpuSurface and checks the pixels that reach the screen by grabbing
 * them back. In the tests that present, a window is placed and shown, and once it is exposed a
 * drawable is taken, rendered into, presented on a command buffer, committed and waited for.
 * Screen checks are retried, since the window system may show a frame after the GPU work is done.
 * Some windows take frames through GL and others as pixels in memory, so the tests of the pixel
 * path skip or expect no callback on a GL window.
 */
#include "GpuTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

using namespace gputest;

namespace {

// Red over the top half of the target, whatever its size.
const std::string topHalfSource = prelude + R"(
VOut topHalf(int v, int i)
{
    vec2 c = vec2(float(v & 1), float((v >> 1) & 1));
    return VOut(vec4(c.x * 2.0 - 1.0, -1.0 + c.y, 0.0, 1.0));
}
vec4 red() { return vec4(1.0, 0.0, 0.0, 1.0); }
)";

// Tests run in parallel on one X display without a compositor, where a grab reads whatever
// covers the window: each process puts its windows somewhere of its own, away from the
// top-left corner every other test's windows start at.
void placeAway(QWindow& window, int dx = 0)
{
    const int pid = int(QCoreApplication::applicationPid());
    // The pid picks the spot: x is 400 to 1599 plus dx, and y is 300 to 899. Pid 1000 gives 37000
    // % 1200 = 1000 and 53000 % 600 = 200, so the window goes to 1400, 500. Windows of one process
    // share a y and are kept apart only by dx.
    window.setPosition(400 + (pid * 37) % 1200 + dx, 300 + (pid * 53) % 600);
}

QImage grab(QWindow& window)
{
    // RGB32 reads back with alpha 255, which is what qRgb() gives, so whole pixels compare equal
    // whatever alpha the grab had.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class GpuSurfaceOpacity : public testing::TestWithParam<SurfaceOpacity> {};

TEST_P(GpuSurfaceOpacity, PresentShowsTheDrawableTheRightWayUp)
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    // The surface is made before the window is shown, while the window's type and format can still
    // be set; Qt fixes both when the native window is created.
    GpuSurface surface(device(), &window, GetParam());
    // Only an opaque window of a software renderer on X11 is left a plain window; the
    // others are GL windows (with alpha) as before.
    const bool plain = GetParam() == SurfaceOpacity::opaque && device().isSoftwareRenderer()
                       && QGuiApplication::platformName() == QLatin1String("xcb");
    EXPECT_EQ(surface.isPlainWindow(), plain);
    EXPECT_EQ(window.surfaceType() == QSurface::OpenGLSurface, !plain);
    if (!plain) {
        EXPECT_GT(window.format().alphaBufferSize(), 0);
    }
    surface.clearColor = { 0, 0, 1, 1 };
    window.resize(64, 32);
    placeAway(window);
    EXPECT_FALSE(surface.nextDrawable());   // not shown yet
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    // Drawables are sized in device pixels: 64 by 32 at a ratio of 2 makes 128 by 64.
    EXPECT_EQ(surface.drawableSize(), window.size() * window.devicePixelRatio());

    auto lib = library(topHalfSource);
    auto p = pipeline(lib, "topHalf", "red", { { PixelFormat::bgra8Unorm } });
    auto queue = device().makeCommandQueue();
    auto frame = [&] {
        auto drawable = surface.nextDrawable();
        ASSERT_TRUE(drawable);
        EXPECT_EQ(drawable->texture()->pixelFormat(), PixelFormat::bgra8Unorm);
        auto commands = queue->commandBuffer();
        auto encoder = commands->makeRenderEncoder(drawable->renderPassDescriptor());
        ASSERT_TRUE(encoder);
        encoder->setPipelineState(p);
        // Vertices 0 to 3 land on (-1, -1), (1, -1), (-1, 0) and (1, 0), so the strip covers the
        // half with y below 0, which is the top of the target. The other half keeps the blue clear
        // colour, and a flipped present would swap the two.
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commands->present(drawable);
        commands->commit();
        commands->waitUntilCompleted();
    };
    auto topRedBottomBlue = [&] {
        const QImage shot = grab(window);
        // For a height of 32 the rows read are 4 and 27, well clear of the edge in the middle that
        // stretching might blur.
        const int h = shot.height();
        return h > 0 && shot.pixel(shot.width() / 2, h / 8) == qRgb(255, 0, 0)
            && shot.pixel(shot.width() / 2, h - 1 - h / 8) == qRgb(0, 0, 255);
    };

    frame();
    EXPECT_TRUE(spinUntil(topRedBottomBlue, 15000));

    // A drawable of a fixed, smaller size is stretched over the window the same way up.
    surface.setDrawableSize({ 16, 8 });
    surface.clearColor = { 0, 0, 1, 1 };
    frame();
    EXPECT_EQ(surface.nextDrawable()->texture()->width(), 16);
    EXPECT_TRUE(spinUntil(topRedBottomBlue, 15000));
    window.hide();
}

INSTANTIATE_TEST_SUITE_P(Both, GpuSurfaceOpacity, testing::Values(SurfaceOpacity::translucent, SurfaceOpacity::opaque),
                         [](const testing::TestParamInfo<SurfaceOpacity>& info) {
                             return info.param == SurfaceOpacity::opaque ? "opaque" : "translucent";
                         });

// create() fixes the native window as a raster one before the surface can ask for anything else.
// With the opacity left at its default, such a window gets a null drawable even once it is
// exposed.
TEST(GpuSurface, AWindowMadeBeforeItsSurfaceGetsNoDrawables)
{
    QWindow window;
    window.resize(32, 32);
    window.create();   // a raster window
    GpuSurface surface(device(), &window);
    window.show();
    spinUntil([&] { return window.isExposed(); });
    EXPECT_FALSE(surface.nextDrawable());
}

TEST(GpuSurface, TwoWindowsPresentedInTurnEachShowTheirOwnDrawable)
{
    // Each window is presented with a context of its own that shares the device's objects:
    // what the device drew must reach the right window, frame after frame.
    QWindow first, second;
    for (QWindow* w : { &first, &second }) {
        w->setFlags(Qt::FramelessWindowHint);
        w->resize(48, 24);
    }
    placeAway(first);
    // Each window is 48 wide, so 100 to the right leaves a gap of 52 and neither covers the other
    // in a grab.
    placeAway(second, 100);
    GpuSurface a(device(), &first), b(device(), &second);
    first.show();
    second.show();
    ASSERT_TRUE(spinUntil([&] { return first.isExposed() && second.isExposed(); }));

    auto queue = device().makeCommandQueue();
    const auto frame = [&](GpuSurface& surface, ClearColor colour) {
        surface.clearColor = colour;
        auto drawable = surface.nextDrawable();
        ASSERT_TRUE(drawable);
        auto commands = queue->commandBuffer();
        auto encoder = commands->makeRenderEncoder(drawable->renderPassDescriptor());
        ASSERT_TRUE(encoder);
        encoder->endEncoding();
        commands->present(drawable);
        commands->commit();
        commands->waitUntilCompleted();
    };
    const auto shows = [](QWindow& w, QRgb colour) {
        // The colour is captured by value because the returned predicate outlives this call's
        // parameters; the window is captured by reference and lives in the test.
        return [&w, colour] {
            const QImage shot = grab(w);
            return !shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) == colour;
        };
    };
    // Rounds 0 and 2 give red and blue, round 1 green and red. The two windows differ in each
    // round and each changes colour between rounds, so a drawable sent to the wrong window or a
    // stale frame fails the check.
    for (int round = 0; round < 3; ++round) {
        const bool odd = round % 2;
        frame(a, odd ? ClearColor { 0, 1, 0, 1 } : ClearColor { 1, 0, 0, 1 });
        frame(b, odd ? ClearColor { 1, 0, 0, 1 } : ClearColor { 0, 0, 1, 1 });
        EXPECT_TRUE(spinUntil(shows(first, odd ? qRgb(0, 255, 0) : qRgb(255, 0, 0)), 15000)) << "round " << round;
        EXPECT_TRUE(spinUntil(shows(second, odd ? qRgb(255, 0, 0) : qRgb(0, 0, 255)), 15000)) << "round " << round;
    }
    // Offscreen work goes on between presents.
    auto target = gputest::target(PixelFormat::rgba8Unorm, 4, 4);
    runPass(queue, GpuRenderPassDescriptor::clearing(target, { 0, 0, 1, 1 }), [](GpuRenderEncoder&) {});
    EXPECT_EQ(target->toImage().pixel(1, 1), qRgba(0, 0, 255, 255));
    first.hide();
    second.hide();
}

TEST(GpuSurface, AWindowThatTakesPixelsDrawsEveryFrameIntoOneTexture)
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    GpuSurface surface(device(), &window, SurfaceOpacity::opaque);
    window.resize(64, 32);
    placeAway(window);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    if (!surface.presentsPixels())
        GTEST_SKIP() << "frames reach this window through GL";
    auto queue = device().makeCommandQueue();
    const ClearColor colours[] = { { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 } };
    const QRgb shown[] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
    // A plain pointer, used only to compare addresses; it does not keep the texture alive.
    GpuTexture* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        surface.clearColor = colours[i];
        auto drawable = surface.nextDrawable();
        ASSERT_TRUE(drawable);
        if (!first)
            first = drawable->texture().get();
        EXPECT_EQ(drawable->texture().get(), first) << i;
        auto commands = queue->commandBuffer();
        commands->makeRenderEncoder(drawable->renderPassDescriptor())->endEncoding();
        commands->present(drawable);
        commands->commit();
        commands->waitUntilCompleted();
        // Each frame shows its own colour although the next one reuses the texture.
        EXPECT_TRUE(spinUntil([&] {
            const QImage shot = grab(window);
            return !shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) == shown[i];
        }, 15000)) << i;
        EXPECT_EQ(surface.drawablesHeld(), 1);
    }
    surface.releaseDrawables();
    EXPECT_EQ(surface.drawablesHeld(), 0);
    auto again = surface.nextDrawable();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->texture()->width(), 64);
    EXPECT_EQ(surface.drawablesHeld(), 1);
    window.hide();
}

TEST(GpuSurface, APainterDrawsOverTheReadBackPixelsOfAWindowThatTakesPixels)
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    GpuSurface surface(device(), &window, SurfaceOpacity::opaque);
    surface.clearColor = { 0, 0, 1, 1 };
    window.resize(64, 32);
    placeAway(window);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    auto queue = device().makeCommandQueue();
    int painted = 0;
    QSize paintedSize;
    std::size_t paintedRow = 0;
    // Renders one blue frame, presented either whole or with a painter and a damaged rectangle.
    // The painter's results are read straight after the call, so it must have run by the time the
    // wait returns.
    const auto frame = [&](bool withPainter) {
        auto drawable = surface.nextDrawable();
        ASSERT_TRUE(drawable);
        auto commands = queue->commandBuffer();
        commands->makeRenderEncoder(drawable->renderPassDescriptor())->endEncoding();
        if (!withPainter) {
            commands->present(drawable);
        } else {
            // Green over a square inside the damaged rectangle, on the pixels read back.
            commands->present(drawable, { GpuRegion { 0, 0, 16, 16 } },
                              [&](std::uint8_t* pixels, std::size_t bytesPerRow, QSize size) {
                                  ++painted;
                                  paintedSize = size;
                                  paintedRow = bytesPerRow;
                                  for (int y = 4; y < 12; ++y)
                                      for (int x = 4; x < 12; ++x) {
                                          // With rows of 256 bytes, the pixel at x 4, y 4 starts
                                          // at 4 * 256 + 4 * 4 = 1040. Opaque green has the same
                                          // bytes in RGBA and BGRA order, as red and blue are both
                                          // 0.
                                          std::uint8_t* p = pixels + std::size_t(y) * bytesPerRow + std::size_t(x) * 4;
                                          p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
                                      }
                              });
        }
        commands->commit();
        commands->waitUntilCompleted();
    };
    // The first frame turns the whole window blue, as the second is presented with only a 16 by 16
    // corner marked as damaged.
    frame(false);
    frame(true);
    if (!surface.presentsPixels()) {
        // A GL window shows the drawable as it is: the painter has nothing to draw on.
        EXPECT_EQ(painted, 0);
        window.hide();
        return;
    }
    EXPECT_EQ(painted, 1);
    const QSize pixels = window.size() * window.devicePixelRatio();
    EXPECT_EQ(paintedSize, pixels);
    EXPECT_EQ(paintedRow, std::size_t(pixels.width()) * 4);
    EXPECT_TRUE(spinUntil(
        [&] {
            const QImage shot = grab(window);
            // (8, 8) is in the green square, which spans 4 to 11 both ways; (2, 2) is in the
            // damaged rectangle but not the square, so it keeps the blue read back; (40, 20) is
            // outside both.
            return shot.width() >= 40 && shot.pixel(8, 8) == qRgb(0, 255, 0) && shot.pixel(2, 2) == qRgb(0, 0, 255)
                && shot.pixel(40, 20) == qRgb(0, 0, 255);
        },
        15000));
    window.hide();
}

TEST(GpuSurface, AComposedFrameGoesInOnlyWhereItsComposerSaysWithNothingReadBack)
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    GpuSurface surface(device(), &window, SurfaceOpacity::opaque);
    surface.clearColor = { 0, 0, 1, 1 };
    window.resize(64, 32);
    placeAway(window);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    auto queue = device().makeCommandQueue();
    // Blue all over, then a red drawable whose composer writes green in two squares but
    // gives only the first.
    auto drawable = surface.nextDrawable();
    ASSERT_TRUE(drawable);
    auto commands = queue->commandBuffer();
    commands->makeRenderEncoder(drawable->renderPassDescriptor())->endEncoding();
    commands->present(drawable);
    commands->commit();
    commands->waitUntilCompleted();
    int composed = 0;
    drawable = surface.nextDrawable();
    ASSERT_TRUE(drawable);
    commands = queue->commandBuffer();
    // Red is set here on the texture while surface.clearColor stays blue. It must not show up in
    // the window: red on screen would mean the drawable itself had been read back.
    commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(drawable->texture(), { 1, 0, 0, 1 }))->endEncoding();
    commands->presentComposed(drawable, [&](std::uint8_t* pixels, std::size_t bytesPerRow, QSize) {
        ++composed;
        for (const QPoint at : { QPoint(4, 4), QPoint(28, 16) })
            for (int y = at.y(); y < at.y() + 8; ++y)
                for (int x = at.x(); x < at.x() + 8; ++x) {
                    std::uint8_t* p = pixels + std::size_t(y) * bytesPerRow + std::size_t(x) * 4;
                    p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
                }
        // Covers x and y from 4 to 11, just the first square; the one at (28, 16) is written but
        // not reported.
        return std::vector<QRect> { QRect(4, 4, 8, 8) };
    });
    commands->commit();
    commands->waitUntilCompleted();
    if (!surface.presentsPixels()) {
        // A GL window shows the drawable as it is: the composer has nothing to write on.
        EXPECT_EQ(composed, 0);
        window.hide();
        return;
    }
    EXPECT_EQ(composed, 1);
    EXPECT_TRUE(spinUntil(
        [&] {
            const QImage shot = grab(window);
            // (30, 18) lies in the unreported square, which spans 28 to 35 across and 16 to 23
            // down, and stays blue like (2, 2) and (50, 20), which hold the first frame's colour.
            return shot.width() >= 40 && shot.pixel(8, 8) == qRgb(0, 255, 0) && shot.pixel(2, 2) == qRgb(0, 0, 255)
                && shot.pixel(30, 18) == qRgb(0, 0, 255) && shot.pixel(50, 20) == qRgb(0, 0, 255);
        },
        15000));
    window.hide();
}
