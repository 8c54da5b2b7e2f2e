// Round glows that close a painted scene's screened primitives (mist, lamplight, neon) are
// screened over the frame on the processor: the picture the rasteriser's pass draws, whole and
// kept.
#include "LofiRig.h"

#include <cmath>
#include <memory>

using namespace lofitest;

TEST(LofiScreenGlows, GlowsScreenedOnTheProcessorAreThePassesPicture)
{
    struct Case {
        const char* name;
        QSize painting, target;
        Draw draw;
        std::size_t composed;   // glows screened on the processor a frame
    };
    const auto frame = std::make_shared<int>(0);
    // Six wide faint patches drifting by fractions of a pixel, overlapping one another.
    const Draw mist = [frame](Sketch& n, Sketch& a, float W, float H) {
        n.rect(0.1f * W, 0.7f * H, 0.5f * W, 0.8f * H, { 0.2f, 0.3f, 0.9f }, 0.5f);
        for (int i = 0; i < 6; ++i)
            a.glow((0.4f + 0.07f * float(i)) * W + 0.37f * float(*frame), (0.45f + 0.04f * float(i % 3)) * H,
                   (0.1f + 0.025f * float(i)) * W, { 120 / 255.0f, 130 / 255.0f, 170 / 255.0f }, 0.09f);
    };
    // Bright glows of every size, some over the edges, breathing: many levels in a short way.
    const Draw lamps = [frame](Sketch&, Sketch& a, float W, float H) {
        for (int i = 0; i < 16; ++i)
            a.glow(float((i * 97) % int(W + 40)) - 20 + 0.5f * float(*frame), float((i * 61) % int(H + 30)) - 15,
                   3 + float((i * 13) % 60), { 1, 0.75f, 0.35f + 0.04f * float(i) },
                   0.5f + 0.3f * std::sin(float(i + *frame)));
    };
    // Glows after other screened primitives, and one before them: only the glows that close
    // the frame are screened on the processor, after the rest.
    const Draw mixed = [frame](Sketch&, Sketch& a, float W, float H) {
        a.glow(0.3f * W, 0.5f * H, 0.2f * W, { 1, 0.5f, 0.2f }, 0.6f);
        a.sprite(0.35f * W, 0.5f * H, 0.15f * W, 0.15f * W, -1, { 0.4f, 0.6f, 1 }, 0.8f);
        a.rect(0.2f * W, 0.2f * H, 0.6f * W, 0.4f * H, { 0.3f, 1, 0.3f }, 0.4f);
        a.glow(0.4f * W + float(*frame), 0.45f * H, 0.25f * W, { 1, 1, 1 }, 0.35f);
        a.glow(0.5f * W, 0.35f * H, 0.1f * W, { 1, 0.2f, 0.6f }, 0.7f);
    };
    const std::vector<Case> cases = {
        { "mist", { 320, 180 }, { 480, 270 }, mist, 6 },
        { "mist over a painting cut to fit", { 320, 180 }, { 480, 300 }, mist, 6 },
        { "lamps", { 320, 180 }, { 480, 270 }, lamps, 16 },
        { "after other screened primitives", { 320, 180 }, { 480, 270 }, mixed, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.target.width(), h = c.target.height();
        const QImage painting = busyPainting(c.painting.width(), c.painting.height());
        Rigs rigs(painting, c.draw);
        Rig pass(painting, c.draw);
        Rig &plain = rigs.plain, &processor = rigs.lean, &kept = rigs.kept;
        ASSERT_TRUE(pass.renderer && rigs.made());
        pass.renderer->glowsOnProcessor = false;
        const GpuTexturePtr target = keptTarget(w, h);
        for (int i = 0; i < 3; ++i) {
            *frame = i;
            const float t = float(i) / 24;
            const QImage byPass = pass.render(w, h, 1, t);
            EXPECT_EQ(pass.renderer->glowsComposed(), 0u);
            const QImage byProcessor = processor.render(w, h, 1, t);
            EXPECT_EQ(processor.renderer->glowsComposed(), c.composed) << "frame " << i;
            // A level at most, and that only where a pixel's colour falls on a rounding.
            const QImage byGeneralPass = plain.render(w, h, 1, t);
            for (const QImage* other : { &byPass, &byGeneralPass }) {
                const Difference d = compare(byProcessor, *other);
                EXPECT_LE(d.largest, 1) << "frame " << i;
                EXPECT_LT(d.over, w * h / 5000) << "frame " << i;
            }
            // Kept frames screen the same glows over the same picture: exactly the whole frame.
            ASSERT_TRUE(kept.renderKept(target, t)) << i;
            EXPECT_EQ(kept.renderer->glowsComposed(), c.composed) << "frame " << i;
            EXPECT_EQ(compare(target->toImage(), byProcessor).largest, 0) << "kept frame " << i;
        }
    }
}
