// The lofi renderer on the GPU: each kind of primitive read back at probe points, the
// two compositions, masks, orientation, the pixel-art layers, and the frame bookkeeping.
#include "LofiRig.h"

#include <cmath>

using namespace lofitest;

namespace {

constexpr int W = 160, H = 90;
const QColor ground(51, 51, 51);

struct Probe {
    int x, y;
    int r, g, b;
};

struct PrimCase {
    const char* name;
    Draw draw;
    std::vector<Probe> probes;
    bool withAtlas = false;
};

// A 4 x 4 atlas of 8 x 8 cells, cell k filled with a colour of its own.
QColor cellColour(int k) { return QColor(k * 16, 255 - k * 16, (k % 2) * 200); }
QImage atlasImage()
{
    QImage image(32, 32, QImage::Format_RGBA8888);
    for (int k = 0; k < 16; ++k)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixelColor((k % 4) * 8 + x, (k / 4) * 8 + y, cellColour(k));
    return image;
}

// A painting of the ground colour with a yellow square at (100...120, 35...55).
QImage paintingWithSquare()
{
    QImage image = plainPainting(W, H, ground);
    for (int y = 35; y < 55; ++y)
        for (int x = 100; x < 120; ++x)
            image.setPixelColor(x, y, QColor(255, 255, 0));
    return image;
}

void expectPixel(const QImage& image, const Probe& p, int tolerance, const char* name)
{
    const QColor c = image.pixelColor(p.x, p.y);
    EXPECT_NEAR(c.red(), p.r, tolerance) << name << " at " << p.x << "," << p.y;
    EXPECT_NEAR(c.green(), p.g, tolerance) << name << " at " << p.x << "," << p.y;
    EXPECT_NEAR(c.blue(), p.b, tolerance) << name << " at " << p.x << "," << p.y;
    EXPECT_EQ(c.alpha(), 255) << name;
}

} // namespace

TEST(LofiRenderer, EachPrimitiveKindDrawsWhereAndHowItShould)
{
    const Vec3 red { 1, 0, 0 }, green { 0, 1, 0 }, blue { 0, 0, 1 }, white { 1, 1, 1 };
    const std::vector<PrimCase> cases = {
        { "rect", [&](Sketch& n, Sketch&, float, float) { n.rect(10, 10, 30, 30, red, 1); },
          { { 20, 20, 255, 0, 0 }, { 10, 10, 255, 0, 0 }, { 29, 29, 255, 0, 0 }, { 30, 20, 51, 51, 51 }, { 9, 20, 51, 51, 51 } } },
        // Coverage 1 - r / radius: half way out, half the colour over the ground.
        { "glow", [&](Sketch& n, Sketch&, float, float) { n.glow(80, 45, 20, white, 1); },
          { { 80, 45, 250, 250, 250 }, { 90, 45, 150, 150, 150 }, { 59, 45, 51, 51, 51 } } },
        { "ellipse", [&](Sketch& n, Sketch&, float, float) { n.ellipse(80, 45, 20, 10, green, 1); },
          { { 80, 45, 0, 255, 0 }, { 97, 45, 0, 255, 0 }, { 80, 52, 0, 255, 0 }, { 80, 58, 51, 51, 51 }, { 57, 45, 51, 51, 51 } } },
        { "ring", [&](Sketch& n, Sketch&, float, float) { n.ellipse(80, 45, 20, 20, blue, 1, 4); },
          { { 80, 45, 51, 51, 51 }, { 99, 45, 0, 0, 255 }, { 80, 64, 0, 0, 255 }, { 90, 45, 51, 51, 51 }, { 56, 45, 51, 51, 51 } } },
        { "line", [&](Sketch& n, Sketch&, float, float) { n.line({ 20, 45 }, { 140, 45 }, 2, blue, 1); },
          { { 80, 45, 0, 0, 255 }, { 21, 44, 0, 0, 255 }, { 80, 50, 51, 51, 51 }, { 145, 45, 51, 51, 51 } } },
        // Rotated: a diagonal line from the top left towards the bottom right.
        { "line rotated", [&](Sketch& n, Sketch&, float, float) { n.line({ 10, 10 }, { 70, 70 }, 2, red, 1); },
          { { 40, 40, 255, 0, 0 }, { 40, 20, 51, 51, 51 }, { 20, 40, 51, 51, 51 } } },
        // A soft blob: 1 at the centre, 0.6 at r = 0.38, then down to 0 at the rim (0.22 at
        // r = 0.775).
        { "soft blob", [&](Sketch& n, Sketch&, float, float) { n.sprite(80, 45, 20, 20, -1, white, 1); },
          { { 80, 45, 250, 250, 250 }, { 80, 60, 95, 95, 95 }, { 80, 68, 51, 51, 51 } } },
        { "sprite cell", [&](Sketch& n, Sketch&, float, float) { n.sprite(40, 45, 12, 12, 6, white, 1); },
          { { 40, 45, cellColour(6).red(), cellColour(6).green(), cellColour(6).blue() }, { 55, 45, 51, 51, 51 } },
          true },
        // The painting displaced: the yellow square shown 70 pixels to the left.
        { "strip", [&](Sketch& n, Sketch&, float, float) { n.strip(40, 45, 12, 12, -70, 0, 1); },
          { { 40, 45, 255, 255, 0 }, { 29, 36, 51, 51, 51 }, { 110, 45, 255, 255, 0 }, { 60, 45, 51, 51, 51 } } },
        { "over", [&](Sketch& n, Sketch&, float, float) {
              n.rect(10, 10, 50, 50, red, 1);
              n.rect(30, 10, 70, 50, blue, 0.5f);
          },
          { { 20, 20, 255, 0, 0 }, { 40, 20, 128, 0, 128 }, { 60, 20, 26, 26, 153 } } },
        // Screen: 0.5 over 0.2 gives 0.5 x 0.8 + 0.2 = 0.6.
        { "screen", [&](Sketch&, Sketch& a, float, float) { a.rect(10, 10, 50, 50, { 0.5f, 0.5f, 0.5f }, 1); },
          { { 20, 20, 153, 153, 153 }, { 60, 20, 51, 51, 51 } } },
        // Row 0 is the top: a rectangle at the top left reads back there.
        { "top left", [&](Sketch& n, Sketch&, float, float) { n.rect(0, 0, 10, 10, red, 1); },
          { { 2, 2, 255, 0, 0 }, { 2, 87, 51, 51, 51 }, { 157, 2, 51, 51, 51 } } },
    };
    for (const PrimCase& c : cases) {
        Rig rig(paintingWithSquare(), c.draw);
        ASSERT_TRUE(rig.renderer) << c.name;
        if (c.withAtlas) {
            GpuTextureLoader loader(*GPU::shared().device);
            GpuTextureLoaderOptions options;
            options.generateMipmaps = true;
            rig.renderer->atlas = loader.newTexture(atlasImage(), options);
            ASSERT_TRUE(rig.renderer->atlas);
        }
        const QImage image = rig.render(W, H);
        for (const Probe& p : c.probes)
            expectPixel(image, p, 6, c.name);
    }
}

// Opaque rows of the painting moved sideways (a curtain's or a reflection's sway) are drawn as
// rectangles by a pass of their own: each must show the painting moved by its fraction of a
// pixel, in the right channels, over what was drawn before it and under what comes after.
TEST(LofiRenderer, OpaqueRowsShowThePaintingMovedByFractionsOfAPixel)
{
    // Red climbs 12 levels a pixel over periods of 20 (blue falls as red climbs): a quarter of
    // a pixel shows as three levels, and a red/blue swap as far more.
    const auto red = [](double x) { return 12 * std::fmod(x + 200, 20.0); };
    QImage painting(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            painting.setPixelColor(x, y, QColor(int(red(x)), 60, 255 - int(red(x))));
    struct Row {
        float dx;
        int y;   // the row's middle
    };
    const Row rows[] = { { 0, 8 }, { 0.25f, 22 }, { 0.5f, 36 }, { -0.75f, 50 }, { 2.5f, 64 } };
    Rig rig(painting, [&](Sketch& n, Sketch&, float w, float) {
        // A green bar under the rows and a blue one over them, across all of them.
        n.rect(20, 0, 30, H, { 0, 1, 0 }, 1);
        for (const Row& r : rows)
            n.strip(w / 2 + r.dx, float(r.y), w / 2, 3, r.dx, 0, 1);
        n.rect(140, 0, 150, H, { 0, 0, 1 }, 1);
    });
    ASSERT_TRUE(rig.renderer);
    const QImage image = rig.render(W, H);
    for (const Row& r : rows)
        for (const int x : { 8, 25, 50, 70, 90, 110, 130 }) {   // 25: over the green bar
            SCOPED_TRACE(testing::Message() << "row moved " << r.dx << ", x " << x);
            const int want = int(std::lround(red(x - double(r.dx))));
            expectPixel(image, { x, r.y, want, 60, 255 - want }, 1, "row");
        }
    for (const Row& r : rows)
        expectPixel(image, { 145, r.y, 0, 0, 255 }, 0, "the blue bar drawn after the rows");
    // Between the rows, the painting where it lies, and the bars.
    expectPixel(image, { 70, 15, int(red(70)), 60, 255 - int(red(70)) }, 1, "painting");
    expectPixel(image, { 25, 15, 0, 255, 0 }, 0, "the green bar between the rows");
}

TEST(LofiRenderer, MasksConfinePrimitivesToTheirChannel)
{
    // Mask 1 the left half, mask 2 the right half; a primitive naming mask 3 of two is hidden.
    std::vector<LofiMask> masks { LofiMask::rects({ { 0, 0, 0.5f, 1 } }), LofiMask::rects({ { 0.5f, 0, 1, 1 } }) };
    const auto draw = [](int mask) {
        return [mask](Sketch& n, Sketch&, float w, float h) {
            n.mask = mask;
            n.rect(0, 0, w, h, { 1, 0, 0 }, 1);
            n.mask = 0;
        };
    };
    const struct {
        int mask;
        bool left, right;
    } rows[] = { { 1, true, false }, { 2, false, true }, { 3, false, false }, { 0, true, true } };
    for (const auto& row : rows) {
        Rig rig(plainPainting(W, H), draw(row.mask), false, masks);
        ASSERT_TRUE(rig.renderer);
        const QImage image = rig.render(W, H);
        EXPECT_EQ(image.pixelColor(20, 45).red() > 200, row.left) << "mask " << row.mask;
        EXPECT_EQ(image.pixelColor(140, 45).red() > 200, row.right) << "mask " << row.mask;
    }
}

TEST(LofiRenderer, DebugMasksTintEachMaskInItsColour)
{
    std::vector<LofiMask> masks { LofiMask::rects({ { 0, 0, 0.5f, 1 } }), LofiMask::rects({ { 0.5f, 0, 1, 1 } }) };
    Rig rig(plainPainting(W, H, Qt::black), nullptr, false, masks);
    ASSERT_TRUE(rig.renderer);
    rig.renderer->debugMasks = true;
    const QImage image = rig.render(W, H);
    const QColor left = image.pixelColor(20, 45), right = image.pixelColor(140, 45);
    EXPECT_NEAR(left.red(), 102, 3);
    EXPECT_NEAR(left.green(), 0, 3);
    EXPECT_NEAR(right.red(), 0, 3);
    EXPECT_NEAR(right.green(), 102, 3);
}

TEST(LofiRenderer, PixelSceneLayersStayBlockyWhenScaled)
{
    // A 320 x 180 grid on a 640 x 360 painting and target: an art pixel is a 2 x 2 block
    // with hard edges.
    Rig rig(plainPainting(640, 360), [](Sketch& n, Sketch& a, float, float) {
        n.px(10, 10, { 1, 1, 1 }, 1);
        a.px(20, 10, { 1, 0, 0 }, 1);
    }, true);
    ASSERT_TRUE(rig.renderer);
    ASSERT_TRUE(rig.renderer->layerN());
    const QImage image = rig.render(640, 360);
    for (int y = 18; y < 24; ++y)
        for (int x = 18; x < 24; ++x) {
            const bool inside = x >= 20 && x < 22 && y >= 20 && y < 22;
            EXPECT_EQ(image.pixelColor(x, y).red(), inside ? 255 : 51) << x << "," << y;
        }
    EXPECT_EQ(image.pixelColor(40, 20).red(), 255);
    EXPECT_EQ(image.pixelColor(40, 20).green(), 51);
    EXPECT_EQ(image.pixelColor(42, 20).red(), 51);
    EXPECT_FLOAT_EQ(rig.script().lastW, 320);
    EXPECT_FLOAT_EQ(rig.script().lastH, 180);
}

TEST(LofiRenderer, AnEmptyFrameStillDrawsThePaintingAndClearsTheLayers)
{
    bool draw = true;
    Rig rig(plainPainting(640, 360), [&](Sketch& n, Sketch&, float, float) {
        if (draw)
            n.rect(0, 0, 320, 180, { 1, 1, 1 }, 1);
    }, true);
    ASSERT_TRUE(rig.renderer);
    EXPECT_EQ(rig.render(640, 360).pixelColor(5, 5).red(), 255);
    draw = false;
    const QImage image = rig.render(640, 360);
    EXPECT_EQ(image.pixelColor(5, 5).red(), 51);
    const std::vector<float> layer = rig.renderer->layerN()->readFloats();
    EXPECT_TRUE(std::all_of(layer.begin(), layer.end(), [](float v) { return v == 0; }));
}

TEST(LofiRenderer, PaintingCoversTheTarget)
{
    // 16:9 on a square target: cropped at the sides.
    const auto square = LofiRenderer::fill(QSizeF(1920, 1080), QSizeF(1000, 1000), 0, false);
    EXPECT_NEAR(square.width, 1777.8, 0.05);
    EXPECT_NEAR(square.x, -388.9, 0.05);
    EXPECT_FLOAT_EQ(square.y, 0);
    const auto wide = LofiRenderer::fill(QSizeF(1920, 1080), QSizeF(2560, 1440), 0, false);
    EXPECT_FLOAT_EQ(wide.x, 0);
    EXPECT_FLOAT_EQ(wide.width, 2560);
    EXPECT_FLOAT_EQ(wide.height, 1440);
    // Sway moves it down; zoom enlarges it by 1 + 8 / target height.
    const auto swayed = LofiRenderer::fill(QSizeF(1920, 1080), QSizeF(1920, 1080), 6, true);
    EXPECT_NEAR(swayed.height, 1080 + 8, 1e-3);
    EXPECT_NEAR(swayed.y, -4 + 6, 1e-3);

    // Drawn: the painting's middle column lands in the middle of the square.
    QImage painting = plainPainting(192, 108, Qt::blue);
    for (int y = 0; y < 108; ++y)
        painting.setPixelColor(96, y, Qt::red), painting.setPixelColor(95, y, Qt::red);
    Rig rig(painting, nullptr);
    ASSERT_TRUE(rig.renderer);
    const QImage image = rig.render(100, 100);
    EXPECT_GT(image.pixelColor(50, 50).red(), 200);
    EXPECT_GT(image.pixelColor(10, 50).blue(), 200);
}

TEST(LofiRenderer, EffectsOffClearTheFlagsAndStopTheSway)
{
    // Red above, blue below: with sway the painting moves down and black shows at the top.
    QImage painting = plainPainting(W, H, Qt::blue);
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W; ++x)
            painting.setPixelColor(x, y, Qt::red);
    Rig rig(painting, nullptr);
    ASSERT_TRUE(rig.renderer);
    rig.renderer->on.ids = { QStringLiteral("sway") };
    rig.script().swayValue = 10;
    QImage image = rig.render(W, H, 2);
    EXPECT_EQ(rig.script().frames, 1);
    EXPECT_TRUE(rig.script().flags->zap);
    EXPECT_LT(image.pixelColor(80, 2).red(), 10);   // moved down by 10 x 2 pixels
    EXPECT_GT(image.pixelColor(80, 30).red(), 200);

    rig.renderer->effectsOn = false;
    image = rig.render(W, H, 2);
    EXPECT_EQ(rig.script().frames, 1);
    EXPECT_EQ(rig.script().flags->values(), LofiFlags::Values {});
    EXPECT_GT(image.pixelColor(80, 0).red(), 200);
    EXPECT_GT(image.pixelColor(80, 89).blue(), 200);
}

TEST(LofiRenderer, ManyPrimitivesGrowTheBuffer)
{
    int count = 1025;
    Rig rig(plainPainting(W, H), [&](Sketch& n, Sketch&, float, float) {
        for (int i = 0; i < count; ++i)
            n.rect(float(i % 160), 80, float(i % 160) + 1, 90, { 1, 1, 1 }, 1);
    });
    ASSERT_TRUE(rig.renderer);
    count = 10;
    rig.render(W, H);
    ASSERT_EQ(rig.renderer->buffers().size(), 3u);
    for (const auto& buffer : rig.renderer->buffers())
        EXPECT_EQ(buffer->length(), 65536u);
    count = 1025;   // 65600 bytes
    const QImage image = rig.render(W, H);
    std::size_t grown = 0;
    for (const auto& buffer : rig.renderer->buffers())
        grown += buffer->length() == 128u * 1025;
    EXPECT_EQ(grown, 1u);
    EXPECT_EQ(image.pixelColor(159, 85).red(), 255);
}

TEST(LofiRenderer, NoMoreThanThreeFramesInFlightAndNoWaiting)
{
    Rig rig(plainPainting(W, H), nullptr);
    ASSERT_TRUE(rig.renderer);
    auto target = gputest::target(PixelFormat::bgra8Unorm, W, H);
    std::vector<GpuCommandBufferPtr> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(GPU::shared().queue->commandBuffer());
        EXPECT_TRUE(rig.renderer->encode(GpuRenderPassDescriptor::clearing(target, {}), held.back(), QSize(W, H), 1, 0, 0));
    }
    EXPECT_EQ(rig.renderer->framesInFlight(), 3);
    // A fourth frame is skipped at once rather than waited for.
    auto fourth = GPU::shared().queue->commandBuffer();
    EXPECT_FALSE(rig.renderer->encode(GpuRenderPassDescriptor::clearing(target, {}), fourth, QSize(W, H), 1, 0, 0));
    held[0]->commit();
    held[0]->waitUntilCompleted();
    EXPECT_EQ(rig.renderer->framesInFlight(), 2);
    // A frame whose command buffer is dropped uncommitted is not counted for ever.
    held.pop_back();
    EXPECT_EQ(rig.renderer->framesInFlight(), 1);
    EXPECT_TRUE(rig.renderer->encode(GpuRenderPassDescriptor::clearing(target, {}), fourth, QSize(W, H), 1, 0, 0));
}

TEST(LofiRenderer, NothingIsDrawnIntoATargetWithoutArea)
{
    Rig rig(plainPainting(W, H), nullptr);
    ASSERT_TRUE(rig.renderer);
    auto commands = GPU::shared().queue->commandBuffer();
    auto target = gputest::target(PixelFormat::bgra8Unorm, W, H);
    EXPECT_FALSE(rig.renderer->encode(GpuRenderPassDescriptor::clearing(target, {}), commands, QSize(0, 90), 1, 0, 0));
    EXPECT_FALSE(rig.renderer->encode(GpuRenderPassDescriptor::clearing(target, {}), commands, QSize(160, -1), 1, 0, 0));
    EXPECT_EQ(rig.script().frames, 0);
}

// The sprite atlas (seconds' worth of mipmaps on a software rasteriser with an empty shader
// cache) is not loaded with the renderer, which the window's still waits for, but for the
// first frame; one given meanwhile stays.
TEST(LofiRenderer, TheSpriteAtlasLoadsForTheFirstFrameNotWithTheRenderer)
{
    ASSERT_TRUE(LofiRenderer::atlasFile(QStringLiteral("petals")));
    Rig rig(plainPainting(W, H), nullptr, false, {}, QStringLiteral("petals"));
    ASSERT_TRUE(rig.renderer);
    EXPECT_FALSE(rig.renderer->atlas);
    rig.render(W, H);
    ASSERT_TRUE(rig.renderer->atlas);
    EXPECT_GT(rig.renderer->atlas->width(), 8);
    const GpuTexture* loaded = rig.renderer->atlas.get();
    rig.render(W, H);
    EXPECT_EQ(rig.renderer->atlas.get(), loaded);

    Rig given(plainPainting(W, H), nullptr, false, {}, QStringLiteral("petals"));
    GpuTextureLoader loader(*GPU::shared().device);
    given.renderer->atlas = loader.newTexture(atlasImage(), {});
    ASSERT_TRUE(given.renderer->atlas);
    given.renderer->finishLoading();
    given.render(W, H);
    EXPECT_EQ(given.renderer->atlas->width(), 32);
}

TEST(LofiRenderer, NoPaintingNoRenderer)
{
    LofiSpec spec;
    spec.id = QStringLiteral("no-such-scene-here");
    EXPECT_FALSE(LofiRenderer::make(spec));
    EXPECT_FALSE(LofiRenderer::make(spec, QImage()));
}
