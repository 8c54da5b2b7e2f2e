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
