// Translucent rows of the painting (water seen through a mask, wavering sideways by fractions of
// a pixel) composed on the processor: the picture the rasteriser draws for them.
#include "LofiRig.h"

#include <cmath>
#include <cstdio>

using namespace lofitest;

TEST(LofiBlendedRows, RowsComposedOnTheProcessorAreTheRasterisersPicture)
{
    struct Case {
        const char* name;
        QSize painting, target;
        std::vector<LofiMask> masks;
        Draw draw;
    };
    const auto frame = std::make_shared<int>(0);
    const auto rows = [frame](float alpha, int mask, float dy) {
        return [frame, alpha, mask, dy](Sketch& n, Sketch&, float W, float H) {
            n.mask = mask;
            n.alpha = alpha;
            for (float y = 0.3f * H; y < 0.9f * H; y += 3) {
                const float dx = 2.7f * std::sin(0.21f * y + 0.9f * float(*frame));
                n.strip(W / 2 + dx, y + 1.5f, W / 2, 1.5f, dx, dy, 1);
            }
            n.mask = 0;
            n.alpha = 1;
        };
    };
    // A slanted outline: the mask's edges are soft, its inside whole.
    const std::vector<LofiMask> soft = { LofiMask::poly({ { 0.1f, 0.2f }, { 0.6f, 0.25f }, { 0.5f, 1 }, { 0.05f, 0.9f } }) };
    const std::vector<Case> cases = {
        { "translucent, no mask", { 320, 180 }, { 480, 270 }, {}, rows(0.6f, 0, 0) },
        { "through a mask", { 320, 180 }, { 480, 270 }, soft, rows(0.65f, 1, 0) },
        { "opaque through a mask", { 320, 180 }, { 480, 270 }, soft, rows(1, 1, 0) },
        { "shrunk", { 640, 360 }, { 480, 270 }, soft, rows(0.6f, 1, 0) },
        { "moved down too", { 320, 180 }, { 480, 270 }, soft, rows(0.6f, 1, 0.37f) },
        { "letterboxed", { 320, 180 }, { 480, 300 }, soft, rows(0.6f, 1, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.target.width(), h = c.target.height();
        Rigs rigs(busyPainting(c.painting.width(), c.painting.height()), c.draw, false, c.masks);
        ASSERT_TRUE(rigs.made());
        Rig &plain = rigs.plain, &lean = rigs.lean;
        for (int i = 0; i < 3; ++i) {
            *frame = i;
            const float t = float(i) / 24;
            const QImage expected = plain.render(w, h, 1, t);
            const Difference d = compare(lean.render(w, h, 1, t), expected);
            EXPECT_GT(lean.renderer->rowsComposed(), 0u) << "frame " << i << ": the rows were not composed";
            EXPECT_EQ(plain.renderer->rowsComposed(), 0u);
            // A level at most, and that only where a coordinate falls within a rounding of a
            // 256th of a texel (a few pixels in a thousand).
            EXPECT_LE(d.largest, 1) << "frame " << i << ", first " << d.first.toStdString();
            EXPECT_LT(d.over, w * h / 500) << "frame " << i << ", first " << d.first.toStdString();
        }
    }
}


// The rows are composed into the picture of the painting that kept frames are restored from:
// when they stop, or the target changes size, no row of an earlier frame may stay there.
TEST(LofiBlendedRows, KeptFramesLoseRowsThatStoppedAndFollowANewSize)
{
    const auto on = std::make_shared<bool>(true);
    const auto frame = std::make_shared<int>(0);
    const Draw draw = [on, frame](Sketch& n, Sketch&, float W, float H) {
        if (!*on)
            return;
        n.mask = 1;
        n.alpha = 0.6f;
        for (float y = 0.5f * H; y < 0.95f * H; y += 2) {
            const float dx = 3.1f * std::sin(0.4f * y + float(*frame));
            n.strip(W / 2 + dx, y + 1, W / 2, 1, dx, 0, 1);
        }
        n.mask = 0;
        n.alpha = 1;
        n.rect(10, 10, 30, 20, { 1, 0, 0 }, 0.5f);
    };
    const std::vector<LofiMask> masks = { LofiMask::poly({ { 0.2f, 0.4f }, { 0.9f, 0.5f }, { 0.7f, 1 }, { 0.1f, 1 } }) };
    Rigs rigs(busyPainting(320, 180), draw, false, masks);
    ASSERT_TRUE(rigs.made());
    Rig &plain = rigs.plain, &kept = rigs.kept;
    // Rows, rows moved, none, rows again; then a larger target, rows, none.
    struct Step {
        bool rows;
        QSize size;
    };
    const Step steps[] = { { true, { 480, 270 } }, { true, { 480, 270 } }, { false, { 480, 270 } },
                           { true, { 480, 270 } }, { true, { 640, 360 } }, { false, { 640, 360 } } };
    GpuTexturePtr target;
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(i));
        *on = step.rows;
        *frame = i++;
        const int w = step.size.width(), h = step.size.height();
        const float t = float(i) / 24;
        const QImage expected = plain.render(w, h, 1, t);
        if (!target || target->width() != w)
            target = keptTarget(w, h);
        ASSERT_TRUE(kept.renderKept(target, t));
        EXPECT_EQ(kept.renderer->rowsComposed() > 0, step.rows);
        const Difference d = compare(target->toImage(), expected);
        EXPECT_LE(d.largest, 1) << d.first.toStdString();
        EXPECT_LT(d.over, w * h / 500) << d.first.toStdString();
    }
}
