// Round glows that close a painted scene's screened primitives (mist, lamplight, neon) are
// screened over the frame on the processor: the picture the rasteriser's pass draws, whole and
// kept.
#include "LofiRig.h"

#include <cmath>
#include <memory>

using namespace lofitest;

namespace {

// A painting whose neighbouring texels differ in every channel, so that the screen blend's
// arithmetic meets every level under it.
QImage busyPainting(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, ((x ^ y) * 29) % 256));
    return image;
}

struct Difference {
    int largest = 0;
    int over = 0;   // pixels that differ
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int worst = std::max({ std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                         std::abs(p.blue() - q.blue()) });
            d.largest = std::max(d.largest, worst);
            d.over += worst > 0;
        }
    return d;
}

GpuTexturePtr keptTarget(int w, int h)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, w, h);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    return GPU::shared().device->makeTexture(descriptor);
}

} // namespace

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
        Rig pass(painting, c.draw), plain(painting, c.draw), processor(painting, c.draw), kept(painting, c.draw);
        ASSERT_TRUE(pass.renderer && plain.renderer && processor.renderer && kept.renderer);
        pass.renderer->glowsOnProcessor = false;
        plain.renderer->leanPasses = false;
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
            auto commands = GPU::shared().queue->commandBuffer();
            const auto rects = kept.renderer->encodeKept(target, commands, 1, t, 1.0f / 24);
            commands->commit();
            commands->waitUntilCompleted();
            ASSERT_TRUE(rects) << i;
            EXPECT_EQ(kept.renderer->glowsComposed(), c.composed) << "frame " << i;
            EXPECT_EQ(compare(target->toImage(), byProcessor).largest, 0) << "kept frame " << i;
        }
    }
}
