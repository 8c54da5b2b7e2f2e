// The frost and mist renderer on the GPU: the bakes, the layer, the glow, wipes and the
// pattern's lifetime.
#include "overlay/FrostRenderer.h"
#include "overlay/OverlayDamage.h"
#include "overlay/SnowRenderer.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace gputest;

namespace {

struct Frame {
    int w = 0, h = 0;
    std::vector<std::uint8_t> bgra;   // premultiplied, top row first

    float alpha(int x, int y) const { return bgra[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 3] / 255.0f; }
    float red(int x, int y) const { return bgra[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 2] / 255.0f; }
    float blue(int x, int y) const { return bgra[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 0] / 255.0f; }
    // Share of the pixels of a rectangle whose alpha is above `above`.
    double coverage(int x0, int y0, int x1, int y1, float above = 0.05f) const
    {
        int n = 0, covered = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                covered += alpha(x, y) > above ? 1 : 0;
        return n ? double(covered) / n : 0;
    }
    double coverage(float above = 0.05f) const { return coverage(0, 0, w, h, above); }
    double meanAlpha(int x0, int y0, int x1, int y1) const
    {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += alpha(x, y);
        return sum / double((x1 - x0) * (y1 - y0));
    }
};

FrostUniforms uniforms(float level, bool mist = false, float glow = 0, QPointF glowPos = { -9999, -9999 })
{
    FrostUniforms u;
    u.level = level;
    u.style = mist ? 1 : 0;
    u.glow = glow;
    u.glowPos = { float(glowPos.x()), float(glowPos.y()) };
    u.flicker = 0.88f;
    u.time = 1.5f;
    return u;
}

class FrostRendererTest : public testing::Test {
protected:
    const GPU& gpu = GPU::shared();
    ManualClock clock { 100 };

    // One frame of the renderer into a fresh target that starts out opaque red, so that a
    // frame that does not clear it shows.
    Frame draw(FrostRenderer& r, const FrostUniforms& u, const FrostRenderer::Extra& extra = {})
    {
        auto target = gputest::target(PixelFormat::bgra8Unorm, r.widthPx(), r.heightPx());
        runPass(gpu.queue, GpuRenderPassDescriptor::clearing(target, { 1, 0, 0, 1 }), [](GpuRenderEncoder&) {});
        auto commands = gpu.queue->commandBuffer();
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = LoadAction::load;
        r.encode(pass, *commands, u, extra);
        commands->commit();
        commands->waitUntilCompleted();
        Frame f;
        f.w = r.widthPx();
        f.h = r.heightPx();
        f.bgra.resize(std::size_t(f.w) * std::size_t(f.h) * 4);
        target->getBytes(f.bgra.data(), std::size_t(f.w) * 4, { 0, 0, f.w, f.h });
        return f;
    }
};

} // namespace

TEST_F(FrostRendererTest, TheSameSeedBakesTheSamePattern)
{
    for (bool mist : { false, true }) {
        FrostRenderer a(320, 200, 1, 17.25f, gpu, clock);
        FrostRenderer b(320, 200, 1, 17.25f, gpu, clock);
        FrostRenderer other(320, 200, 1, 3.5f, gpu, clock);
        const Frame fa = draw(a, uniforms(1.4f, mist));
        const Frame fb = draw(b, uniforms(1.4f, mist));
        const Frame fo = draw(other, uniforms(1.4f, mist));
        ASSERT_TRUE(a.fieldTex() && b.fieldTex());
        EXPECT_EQ(a.fieldIsMist(), mist);
        EXPECT_EQ(a.fieldTex()->readFloats(), b.fieldTex()->readFloats()) << (mist ? "mist" : "frost");
        EXPECT_EQ(fa.bgra, fb.bgra);
        if (!mist) {   // the condensation veil's seed moves only its gentle body noise
            EXPECT_NE(fa.bgra, fo.bgra);
        }
        EXPECT_NE(a.fieldTex()->readFloats(), other.fieldTex()->readFloats());
    }
}

TEST_F(FrostRendererTest, TheIcePatternHasNoHoles)
{
    // The needles raise a noise of magnitude up to about 1.41 to a power: without a floor on
    // the base the pattern would hold NaNs, which spoil the front and the line work.
    for (float seed : { 0.0f, 11.7f, 49.9f }) {
        FrostRenderer r(480, 270, 1, seed, gpu, clock);
        draw(r, uniforms(1.0f));
        ASSERT_TRUE(r.fieldTex());
        EXPECT_EQ(r.fieldTex()->pixelFormat(), PixelFormat::rgba16Float);
        const std::vector<float> f = r.fieldTex()->readFloats();
        int bad = 0;
        float lo = 1e9f, hi = -1e9f;
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (!std::isfinite(f[i]))
                ++bad;
            if (i % 4 == 0) {
                lo = std::min(lo, f[i]);
                hi = std::max(hi, f[i]);
            }
        }
        EXPECT_EQ(bad, 0) << "seed " << seed;
        // Levels from the corners (near 0) to the peephole (well above 2.45).
        EXPECT_LT(lo, 0.2f);
        EXPECT_GT(hi, 2.45f);
    }
}

TEST_F(FrostRendererTest, CoverageGrowsWithTheLevel)
{
    for (bool mist : { false, true }) {
        FrostRenderer r(480, 270, 1, 9, gpu, clock);
        double previousArea = -1, previousAlpha = -1;
        for (float level : { 0.15f, 0.4f, 0.8f, 1.2f, 1.6f, 2.0f, 2.45f }) {
            const Frame f = draw(r, uniforms(level, mist));
            const double area = f.coverage(0.03f);
            const double alpha = f.meanAlpha(0, 0, f.w, f.h);
            // The ice spreads until the peephole; the veil spreads over the whole screen, then
            // thickens until it is dense everywhere (about 1.7).
            if (!mist || level < 1) {
                EXPECT_GT(area, previousArea + 0.01) << (mist ? "mist" : "frost") << " level " << level;
            } else {
                EXPECT_GE(area, previousArea) << "mist level " << level;
            }
            if (!mist || level < 1.7f) {
                EXPECT_GT(alpha, previousAlpha + 0.005) << (mist ? "mist" : "frost") << " level " << level;
            } else {
                EXPECT_GE(alpha, previousAlpha - 1e-6) << "mist level " << level;
            }
            previousArea = area;
            previousAlpha = alpha;
        }
        // At the top level the corners are frozen and the ice leaves a peephole in the middle.
        const Frame top = draw(r, uniforms(2.45f, mist));
        EXPECT_GT(top.coverage(0, 0, 24, 24), 0.95);
        EXPECT_GT(top.coverage(456, 246, 480, 270), 0.95);
        if (!mist) {
            EXPECT_LT(top.coverage(225, 125, 255, 145), 0.05);
        }
    }
}

TEST_F(FrostRendererTest, LowLevelsKeepToTheCornersAndEdges)
{
    FrostRenderer r(640, 360, 1, 4, gpu, clock);
    const Frame f = draw(r, uniforms(0.5f));
    EXPECT_GT(f.coverage(0, 0, 30, 30), 0.9);          // a corner
    EXPECT_GT(f.coverage(610, 330, 640, 360), 0.9);    // the opposite corner
    EXPECT_LT(f.coverage(160, 90, 480, 270), 0.02);    // the middle stays clear
}

TEST_F(FrostRendererTest, TheGlowClearsTheCornerItSitsNear)
{
    for (bool mist : { false, true }) {
        FrostRenderer r(480, 270, 1, 9, gpu, clock);
        const Frame cold = draw(r, uniforms(0.6f, mist));
        const Frame warm = draw(r, uniforms(0.6f, mist, 1.0f, { 15, 255 }));   // the fire at the bottom left
        // Near the fire the frost is gone; the far corners keep theirs.
        EXPECT_GT(cold.coverage(0, 240, 30, 270, 0.03f), 0.9) << (mist ? "mist" : "frost");
        EXPECT_LT(warm.coverage(0, 240, 30, 270, 0.03f), 0.02) << (mist ? "mist" : "frost");
        EXPECT_GT(warm.coverage(450, 0, 480, 30, 0.03f), 0.9) << (mist ? "mist" : "frost");
        EXPECT_GT(warm.coverage(450, 240, 480, 270, 0.03f), 0.9) << (mist ? "mist" : "frost");
        // Warm light is added there, without coverage.
        EXPECT_GT(warm.red(15, 255), warm.blue(15, 255) + 0.05f);
    }
}

TEST_F(FrostRendererTest, NoColdAndNoGlowLeavesTheTargetEmpty)
{
    FrostRenderer r(200, 120, 1, 9, gpu, clock);
    const Frame f = draw(r, uniforms(0.001f));
    EXPECT_TRUE(std::all_of(f.bgra.begin(), f.bgra.end(), [](std::uint8_t v) { return v == 0; }));
    EXPECT_FALSE(r.fieldTex());   // no bake either
    // Glow alone draws the light but bakes nothing.
    const Frame lit = draw(r, uniforms(0.001f, false, 1.0f, { 100, 60 }));
    EXPECT_GT(lit.red(100, 60), 0.05f);
    EXPECT_EQ(lit.alpha(100, 60), 0.0f);
    EXPECT_FALSE(r.fieldTex());
}

TEST_F(FrostRendererTest, SwitchingTheStyleBakesThePatternOfTheOtherStyle)
{
    FrostRenderer r(200, 120, 1, 9, gpu, clock);
    draw(r, uniforms(1.0f, false));
    ASSERT_TRUE(r.fieldTex());
    EXPECT_FALSE(r.fieldIsMist());
    const GpuTexturePtr ice = r.fieldTex();
    draw(r, uniforms(1.0f, false));
    EXPECT_EQ(r.fieldTex(), ice);   // baked once
    draw(r, uniforms(1.0f, true));
    EXPECT_TRUE(r.fieldIsMist());
    EXPECT_EQ(r.fieldTex()->pixelFormat(), PixelFormat::rgba8Unorm);
    draw(r, uniforms(1.0f, false));
    EXPECT_FALSE(r.fieldIsMist());
    EXPECT_EQ(r.fieldTex()->pixelFormat(), PixelFormat::rgba16Float);
}

TEST_F(FrostRendererTest, ThePatternIsDroppedAfterTwentySecondsWithoutColdOrWipes)
{
    FrostRenderer r(200, 120, 1, 9, gpu, clock);
    draw(r, uniforms(1.0f));
    ASSERT_TRUE(r.fieldTex());
    EXPECT_EQ(r.lastFrost(), 100);
    clock.set(115);
    draw(r, uniforms(0));
    EXPECT_TRUE(r.fieldTex());
    clock.set(120);
    draw(r, uniforms(0));
    EXPECT_TRUE(r.fieldTex());   // exactly 20 s: kept
    // Wipes keep it too.
    r.wipe({ 50, 50 }, { 60, 50 });
    clock.set(121);
    draw(r, uniforms(0));
    EXPECT_TRUE(r.fieldTex());
    r.clearWipes();
    draw(r, uniforms(0));
    EXPECT_FALSE(r.fieldTex());
    // When the cold returns it is baked again, identically.
    FrostRenderer fresh(200, 120, 1, 9, gpu, clock);
    const Frame expected = draw(fresh, uniforms(1.2f));
    const Frame again = draw(r, uniforms(1.2f));
    EXPECT_TRUE(r.fieldTex());
    EXPECT_EQ(r.lastFrost(), 121);
    EXPECT_EQ(again.bgra, expected.bgra);
}

TEST_F(FrostRendererTest, AWipeClearsItsPathAndLeavesItWet)
{
    for (bool mist : { false, true }) {
        FrostRenderer r(400, 240, 1, 9, gpu, clock);
        const float level = 2.3f;
        const Frame before = draw(r, uniforms(level, mist));
        r.wipe({ 20, 60 }, { 380, 60 });
        EXPECT_TRUE(r.wipeDirty());
        const Frame after = draw(r, uniforms(level, mist));
        EXPECT_FALSE(r.wipeDirty());   // uploaded by the frame
        const double pathBefore = before.meanAlpha(40, 55, 360, 65);
        const double pathAfter = after.meanAlpha(40, 55, 360, 65);
        EXPECT_GT(pathBefore, 0.15) << (mist ? "mist" : "frost");
        EXPECT_LT(pathAfter, 0.08) << (mist ? "mist" : "frost");
        EXPECT_GT(pathAfter, 0.0) << (mist ? "mist" : "frost");   // a little wet
        // Away from the path nothing changed.
        EXPECT_NEAR(after.meanAlpha(40, 150, 360, 200), before.meanAlpha(40, 150, 360, 200), 1e-6);
        // Frozen back, the frost returns.
        r.refreeze(1, 1);
        EXPECT_FALSE(r.hasWipes());
        const Frame refrozen = draw(r, uniforms(level, mist));
        EXPECT_EQ(refrozen.bgra, before.bgra);
    }
}

TEST_F(FrostRendererTest, TheExtraStepDrawsInTheSamePassOverTheFrost)
{
    // A block of snow-cap body (kind 1, deep: 0.97 opaque) over the frosted top-left corner.
    class Block final : public OverlayParticles {
    public:
        int vertexBound() const override { return 6; }
        void writeVertices(SnowVertexWriter& out) override
        {
            const auto v = [](float x, float y) {
                SnowVertex s;
                s.a = { x, y, 1, 5 };
                s.b = { 0, 0, 0, 4 };
                return s;
            };
            out.quad(v(0, 0), v(20, 0), v(0, 20), v(20, 20));
        }
        GpuTexturePtr atlas() const override { return nullptr; }
    } block;
    SnowRenderer particles(gpu);
    FrostRenderer r(200, 120, 2, 9, gpu, clock);   // 100 x 60 points
    int calls = 0;
    const Frame f = draw(r, uniforms(2.0f), [&](GpuRenderEncoder& enc) {
        ++calls;
        particles.encode(block, enc, QSizeF(100, 60), 0);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(particles.lastVertexCount(), 6u);
    // The snow lies over the frost (the frost pass does not blend: drawn after, it would
    // replace the snow).
    const Frame frostOnly = draw(r, uniforms(2.0f));
    EXPECT_GT(f.alpha(20, 20), 0.96f);
    EXPECT_NEAR(f.red(20, 20), 0.75f, 0.08f);   // the cap's shaded blue-white
    EXPECT_GT(std::abs(f.red(20, 20) - frostOnly.red(20, 20)), 0.05f);
    // Beside it the frost shows.
    EXPECT_GT(f.alpha(10, 100), 0.1f);
    EXPECT_LT(f.alpha(10, 100), 0.96f);
    // The mask follows the points, not the pixels: 50 x 30 cells for 100 x 60 points.
    EXPECT_EQ(r.wipeW(), 50);
    EXPECT_EQ(r.wipeH(), 30);
}

TEST_F(FrostRendererTest, ScaleKeepsThePatternInPoints)
{
    // The same screen in points at twice the pixels looks the same, only sharper.
    FrostRenderer one(240, 135, 1, 9, gpu, clock);
    FrostRenderer two(480, 270, 2, 9, gpu, clock);
    const Frame a = draw(one, uniforms(1.0f));
    const Frame b = draw(two, uniforms(1.0f));
    EXPECT_NEAR(a.coverage(0.05f), b.coverage(0.05f), 0.03);
    EXPECT_NEAR(a.coverage(0, 0, 60, 34), b.coverage(0, 0, 120, 68), 0.05);
}

// The glints of ice are listed row by row, and the index of the rows finds each row's glints
// (a view composing on the processor paints those of a few tiles by it).
TEST_F(FrostRendererTest, TheGlintRowsIndexEachRowsGlints)
{
    FrostRenderer r(480, 270, 1, 9, gpu, clock);
    draw(r, uniforms(1.6f));
    OverlayDamage area(QSize(r.widthPx(), r.heightPx()));
    ASSERT_TRUE(r.coverage(uniforms(1.6f), area));
    const std::vector<FrostRenderer::GlintPixel>& glints = r.glintPixels();
    const std::vector<std::size_t>& rows = r.glintRows();
    ASSERT_GT(glints.size(), 100u);
    ASSERT_EQ(rows.size(), std::size_t(r.heightPx()) + 1);
    EXPECT_EQ(rows.front(), 0u);
    EXPECT_EQ(rows.back(), glints.size());
    int rowsWithGlints = 0;
    for (int y = 0; y < r.heightPx(); ++y) {
        ASSERT_LE(rows[std::size_t(y)], rows[std::size_t(y) + 1]);
        rowsWithGlints += rows[std::size_t(y)] < rows[std::size_t(y) + 1];
        for (std::size_t i = rows[std::size_t(y)]; i < rows[std::size_t(y) + 1]; ++i) {
            ASSERT_EQ(glints[i].y, y) << "glint " << i;
            if (i > rows[std::size_t(y)]) {
                ASSERT_LT(glints[i - 1].x, glints[i].x) << "glint " << i;
            }
        }
    }
    EXPECT_GT(rowsWithGlints, 10);
}
