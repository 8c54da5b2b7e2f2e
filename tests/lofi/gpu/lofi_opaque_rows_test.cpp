// Opaque rows of the painting (curtains swaying sideways by fractions of a pixel) drawn on the
// processor: the picture the rasteriser's fast path draws for them, with what lies before them
// covered and what comes after them over them.
#include "LofiRig.h"

#include <cmath>

using namespace lofitest;

// Each case draws three curtains of rows three pixels high (each row's soft margin drawn over
// the next), between a rectangle under their edge and a glow over them, frame after frame as
// they sway; the processor's rows must be the rasteriser's within a level, in whole frames and
// in kept frames alike.
TEST(LofiOpaqueRows, RowsDrawnOnTheProcessorAreTheRasterisersPicture)
{
    struct Case {
        const char* name;
        QSize painting, target;
        float amplitude;   // of the sway, pixels
        float left;        // where the left curtain starts, a share of the width
        // Rows drawn on the processor at least (those reading past the painting's edges, as
        // the right curtain's do, are left to the rasteriser).
        std::size_t processorRows;
    };
    const std::vector<Case> cases = {
        { "shrunk by a third", { 640, 360 }, { 480, 270 }, 3.2f, 0.2f, 60 },
        { "shrunk to less than half", { 640, 360 }, { 300, 169 }, 2.1f, 0.2f, 36 },
        { "enlarged", { 320, 180 }, { 480, 270 }, 4.3f, 0.2f, 60 },
        { "letterboxed", { 320, 180 }, { 480, 300 }, 3.7f, 0.2f, 60 },
        // Only the middle curtain lies within the painting.
        { "past both edges of the painting", { 320, 180 }, { 480, 300 }, 3.7f, -0.01f, 25 },
    };
    const auto frame = std::make_shared<int>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Draw draw = [frame, c](Sketch& n, Sketch& a, float W, float H) {
            // Under the right edge of the left curtain: the rows must cover it where they lie.
            n.rect(0.42f * W, 0.3f * H, 0.05f * W, 0.1f * H, { 0.9f, 0.1f, 0.1f }, 0.8f);
            const float t = float(*frame) / 24;
            // Three curtains, the middle one after a rectangle: two runs of rows a frame, then
            // one reaching the painting's right edge.
            for (const auto& [x0, x1, y0, y1] : { std::array<float, 4> { c.left, 0.43f, 0.04f, 0.5f },
                                                 std::array<float, 4> { 0.55f, 0.7f, 0.6f, 0.9f },
                                                 std::array<float, 4> { 0.876f, 1.0f, 0.03f, 0.72f } }) {
                if (x0 == 0.55f)
                    n.rect(0.5f * W, 0.55f * H, 0.03f * W, 0.03f * H, { 0.2f, 0.3f, 0.9f }, 0.6f);
                const float top = std::round(y0 * H), bottom = std::round(y1 * H), w = (x1 - x0) * W;
                for (float y = top; y < bottom; y += 3) {
                    const float dx = c.amplitude * std::sin(3.14159f * (y - top) / (bottom - top))
                        * std::sin(1.3f * t * 9 - 9 * y / H);
                    n.strip(x0 * W + dx + w / 2, y + 1.5f, w / 2, 1.5f, dx, 0, 1);
                }
            }
            // Over the left curtain: drawn after the rows, over them.
            n.rect(0.3f * W, 0.2f * H, 0.04f * W, 0.04f * H, { 0.1f, 0.9f, 0.2f }, 0.7f);
            a.glow(0.35f * W, 0.45f * H, 0.1f * W, { 1, 0.75f, 0.45f }, 0.3f);
        };
        const int w = c.target.width(), h = c.target.height();
        Rigs rigs(busyPainting(c.painting.width(), c.painting.height()), draw);
        ASSERT_TRUE(rigs.made());
        Rig &plain = rigs.plain, &lean = rigs.lean, &kept = rigs.kept;
        const GpuTexturePtr target = keptTarget(w, h);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            *frame = i;
            const float t = float(i) / 24;
            const QImage expected = plain.render(w, h, 1, t);
            EXPECT_EQ(plain.renderer->opaqueRowsDrawn(), 0u);
            const Difference whole = compare(lean.render(w, h, 1, t), expected);
            EXPECT_GE(lean.renderer->opaqueRowsDrawn(), c.processorRows) << "the rows were not drawn on the processor";
            // A level at most, and that only where a coordinate falls within the rasteriser's
            // fixed-point rounding of a 256th of a texel (under one pixel in a hundred).
            EXPECT_LE(whole.largest, 1) << whole.first.toStdString();
            EXPECT_LT(whole.over, w * h / 100) << whole.first.toStdString();

            ASSERT_TRUE(kept.renderKept(target, t));
            EXPECT_GE(kept.renderer->opaqueRowsDrawn(), c.processorRows);
            const Difference again = compare(target->toImage(), expected);
            EXPECT_LE(again.largest, 1) << again.first.toStdString();
            EXPECT_LT(again.over, w * h / 100) << again.first.toStdString();
        }
    }
}

// A scene with translucent rows through a mask (water) and opaque rows (a curtain) draws both
// on the processor from one copy of the painting, read back once, and again once after the
// kept frame's copies are let go; the pictures stay the rasteriser's.
TEST(LofiOpaqueRows, OpaqueAndTranslucentRowsShareOneReadOfThePainting)
{
    const auto frame = std::make_shared<int>(0);
    const Draw draw = [frame](Sketch& n, Sketch&, float W, float H) {
        n.mask = 1;
        n.alpha = 0.6f;
        for (float y = 0.6f * H; y < 0.95f * H; y += 3) {
            const float dx = 2.7f * std::sin(0.21f * y + 0.9f * float(*frame));
            n.strip(W / 2 + dx, y + 1.5f, W / 2, 1.5f, dx, 0, 1);
        }
        n.mask = 0;
        n.alpha = 1;
        const float top = std::round(0.05f * H), bottom = std::round(0.5f * H), w = 0.25f * W;
        for (float y = top; y < bottom; y += 3) {
            const float dx = 3.2f * std::sin(3.14159f * (y - top) / (bottom - top)) * std::sin(float(*frame) - 9 * y / H);
            n.strip(0.2f * W + dx + w / 2, y + 1.5f, w / 2, 1.5f, dx, 0, 1);
        }
    };
    const std::vector<LofiMask> water = { LofiMask::poly({ { 0.05f, 0.55f }, { 0.95f, 0.6f }, { 0.9f, 1 }, { 0.1f, 1 } }) };
    const int w = 480, h = 270;
    Rigs rigs(busyPainting(320, 180), draw, false, water);
    ASSERT_TRUE(rigs.made());
    const GpuTexturePtr target = keptTarget(w, h);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        *frame = i;
        const float t = float(i) / 24;
        if (i == 3)
            rigs.kept.renderer->releaseKept();
        const QImage expected = rigs.plain.render(w, h, 1, t);
        EXPECT_EQ(rigs.plain.renderer->paintingReads(), 0u);
        const Difference whole = compare(rigs.lean.render(w, h, 1, t), expected);
        ASSERT_TRUE(rigs.kept.renderKept(target, t));
        const Difference kept = compare(target->toImage(), expected);
        for (const Rig* r : { &rigs.lean, &rigs.kept }) {
            EXPECT_GT(r->renderer->rowsComposed(), 0u) << "the translucent rows were not composed";
            EXPECT_GT(r->renderer->opaqueRowsDrawn(), 0u) << "the opaque rows were not drawn on the processor";
        }
        EXPECT_EQ(rigs.lean.renderer->paintingReads(), 1u);
        EXPECT_EQ(rigs.kept.renderer->paintingReads(), i < 3 ? 1u : 2u);
        for (const Difference& d : { whole, kept }) {
            EXPECT_LE(d.largest, 1) << d.first.toStdString();
            EXPECT_LT(d.over, w * h / 100) << d.first.toStdString();
        }
    }
}
