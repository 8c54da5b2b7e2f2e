// Falling flakes placed on the processor from an atlas the particle pipeline drew: the same
// look as the pipeline's own draw, only plain flakes taken, and kept frames of the overlay
// with their flakes painted over the read-back pixels showing what whole frames show.
#include "overlay/FlakeSprites.h"
#include "overlay/FrostOverlay.h"
#include "overlay/SnowRenderer.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"
#include "OverlayGpuTestSupport.h"
#include "platform/Clock.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace gputest;
using namespace overlaygputest;

namespace {

// Quads of snow over the triangles it writes.
class Particles final : public TriangleParticles {
public:
    // A quad from its corners TL TR BL BR (points), as falling snow writes it.
    void quad(std::array<Float2, 4> at, float kind, float q, float opacity, float r)
    {
        const auto corner = [&](Float2 p, float u, float v) {
            SnowVertex s;
            s.a = { p.x, p.y, kind, 0 };
            s.b = { u, v, opacity, r };
            return s;
        };
        const SnowVertex tl = corner(at[0], -q, -q), tr = corner(at[1], q, -q), bl = corner(at[2], -q, q),
                         br = corner(at[3], q, q);
        addQuad(tl, tr, bl, br);
    }
    // A flake (or chunk) of radius r at (x, y).
    void flake(float x, float y, float r, float opacity, float kind = 0)
    {
        const float m = FlakeSprites::quadHalf(r);
        quad({ Float2 { x - m, y - m }, Float2 { x + m, y - m }, Float2 { x - m, y + m }, Float2 { x + m, y + m } },
             kind, m / r, opacity, r);
    }
};

std::vector<std::uint8_t> bytesOf(const GpuTexturePtr& texture)
{
    std::vector<std::uint8_t> bytes(std::size_t(texture->width()) * std::size_t(texture->height()) * 4);
    texture->getBytes(bytes.data(), std::size_t(texture->width()) * 4,
                      GpuRegion { 0, 0, texture->width(), texture->height() });
    return bytes;
}

struct Difference {
    int most = 0;              // the largest difference of one channel
    std::size_t over2 = 0;     // channels that differ by more than 2
    double sum = 0;            // of the differences of all channels
    std::size_t changed = 0;   // pixels of `b` that differ from `under` at all
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                   const std::vector<std::uint8_t>& under)
{
    Difference d;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.most = std::max(d.most, diff);
        d.over2 += diff > 2;
        d.sum += diff;
    }
    for (std::size_t i = 0; i < b.size(); i += 4)
        d.changed += b[i] != under[i] || b[i + 1] != under[i + 1] || b[i + 2] != under[i + 2] || b[i + 3] != under[i + 3];
    return d;
}

class FlakeSpritesTest : public testing::Test {
protected:
    const GPU& gpu = GPU::shared();
    ManualClock clock { 100 };

    void run(const std::function<void(GpuCommandBuffer&)>& encode) { runAndWait(gpu, encode); }

    FrostViewServices services(unsigned seed)
    {
        return { .gpu = &gpu, .clock = &clock, .random = ParticleRandom::seeded(seed), .loadAtlas = {} };
    }

    // A view of kept frames whose flakes are painted over their pixels once read back; with
    // `composed`, its frames are composed on the processor where they can be.
    std::unique_ptr<FrostView> keptView(int w, int h, unsigned seed, bool composed)
    {
        auto view = std::make_unique<FrostView>(QSizeF(w, h), nullptr, services(seed));
        view->setTier(DrawTiers::Tier::economical);
        view->setSpritesForPixels(true);
        view->setComposeOnProcessor(composed);
        return view;
    }

    // One overlay shown two ways: its kept frames read back where they were drawn with their
    // flakes painted over (`want`), and composed on the processor where they can be, else read
    // back likewise (`shown`).
    struct TwoWays {
        std::unique_ptr<FrostView> readBack, composed;
        GpuTexturePtr readFrame, composedFrame;
        std::vector<std::uint8_t> want, shown;
        std::vector<FrostView*> both() const { return { readBack.get(), composed.get() }; }
    };
    TwoWays twoWays(int w, int h, unsigned seed)
    {
        TwoWays t { keptView(w, h, seed, false), keptView(w, h, seed, true), target(PixelFormat::bgra8Unorm, w, h),
                    target(PixelFormat::bgra8Unorm, w, h), {}, {} };
        t.want.resize(std::size_t(w) * std::size_t(h) * 4);
        t.shown.resize(t.want.size());
        return t;
    }
    // Where the frame was drawn, read back into `pixels` (the frame's size) and the view's
    // flakes painted over; the pixels read.
    static std::size_t readBack(const FrostView& view, const GpuTexturePtr& frame, const std::vector<GpuRegion>& drawn,
                                std::vector<std::uint8_t>& pixels)
    {
        const std::size_t w = std::size_t(frame->width());
        std::size_t read = 0;
        for (const GpuRegion& r : drawn) {
            frame->getBytes(&pixels[(std::size_t(r.y) * w + std::size_t(r.x)) * 4], w * 4, r);
            read += std::size_t(r.width) * std::size_t(r.height);
        }
        view.paintSprites(pixels.data(), w * 4, QSize(frame->width(), frame->height()));
        return read;
    }
    // The next frame both ways: the pixels the read-back one read, whether the other was
    // composed on the processor, and the rectangles it composed there.
    struct Shown {
        std::size_t read = 0;
        bool onProcessor = false;
        std::vector<QRect> composed;
    };
    Shown next(TwoWays& t)
    {
        Shown s;
        std::vector<GpuRegion> damage;
        run([&](GpuCommandBuffer& commands) { t.readBack->encodeKept(t.readFrame, commands, damage); });
        s.read = readBack(*t.readBack, t.readFrame, damage, t.want);
        std::vector<GpuRegion> bound;
        run([&](GpuCommandBuffer& commands) { t.composed->encodeKept(t.composedFrame, commands, bound); });
        const QSize size(t.composedFrame->width(), t.composedFrame->height());
        s.onProcessor = t.composed->composedOnProcessor();
        if (s.onProcessor)
            s.composed = t.composed->composePixels(t.shown.data(), std::size_t(size.width()) * 4, size);
        else
            readBack(*t.composed, t.composedFrame, bound, t.shown);
        return s;
    }
};

// Snow falling at the usual rate and amount onto these windows' edges, melting slowly.
void snowOver(FrostView& v, const std::vector<SnowSurface>& edges)
{
    v.surfaces = edges;
    v.snowRate = 1;
    v.amount = 1.5f;
    v.snowMelt = 0.04f;
}

} // namespace

TEST_F(FlakeSpritesTest, PlacedFlakesShowWhatThePipelineDraws)
{
    struct Case {
        const char* name;
        double scale;
        ClearColor under;
    };
    const Case cases[] = {
        { "over nothing", 1, { 0, 0, 0, 0 } },
        { "over a grey desktop", 1, { 0.45, 0.47, 0.5, 1 } },
        { "over half-transparent ice, two pixels a point", 2, { 0.3, 0.33, 0.36, 0.4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF sizePt(240, 160);
        const int w = int(sizePt.width() * c.scale), h = int(sizePt.height() * c.scale);
        // Every radius falling snow has, at every sub-pixel position, some overlapping, with
        // chunks up to the atlas's largest radius and some faint.
        Particles p;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int i = 0; i < 300; ++i) {
            const float u = unit(random);
            const float r = i % 10 == 9 ? 1.5f + 2.5f * unit(random) : 1 + 2.6f * u * u;
            p.flake(8 + 224 * unit(random), 8 + 144 * unit(random), r, i % 7 == 0 ? 0.3f : 0.6f + 0.4f * unit(random));
        }
        auto drawn = target(PixelFormat::bgra8Unorm, w, h);
        auto plain = target(PixelFormat::bgra8Unorm, w, h);
        SnowRenderer renderer(gpu);
        run([&](GpuCommandBuffer& commands) {
            auto enc = commands.makeRenderEncoder(GpuRenderPassDescriptor::clearing(drawn, c.under));
            renderer.encode(p, *enc, sizePt, 3);
            enc->endEncoding();
            commands.makeRenderEncoder(GpuRenderPassDescriptor::clearing(plain, c.under))->endEncoding();
        });
        FlakeSprites sprites(gpu);
        ASSERT_TRUE(sprites.bake(c.scale));
        EXPECT_TRUE(sprites.baked(c.scale));
        EXPECT_FALSE(sprites.baked(c.scale * 2));
        ASSERT_TRUE(sprites.place(p.vertices.data(), p.vertices.size()));
        EXPECT_EQ(sprites.count(), 300u);
        const std::vector<std::uint8_t> under = bytesOf(plain), want = bytesOf(drawn);
        std::vector<std::uint8_t> got = under;
        sprites.paint(got.data(), std::size_t(w) * 4, QSize(w, h));
        const Difference d = compare(got, want, under);
        // Flakes land within 1/16 pixel and 1/40 point of their radius: a few levels at
        // the rims of the smallest, the rest within the rounding.
        const Difference none = compare(under, want, under);
        EXPECT_LE(d.most, 40);
        EXPECT_LT(d.sum, 0.06 * none.sum);
        EXPECT_GT(double(d.changed), 0.05 * w * h);   // the flakes drew
    }
}

TEST_F(FlakeSpritesTest, PaintingIsTheRoundedPremultipliedOverOfTheSpriteAtItsOpacity)
{
    // One flake at a time over a frame of assorted premultiplied pixels: whole, faint, across
    // each edge of the frame, of odd and even widths.
    const QSize size(41, 29);
    std::vector<std::uint8_t> under(std::size_t(size.width() * size.height()) * 4);
    std::mt19937 random(11);
    for (std::size_t i = 0; i < under.size(); i += 4) {
        const int a = int(random() % 256);
        under[i + 3] = std::uint8_t(a);
        for (std::size_t c = 0; c < 3; ++c)
            under[i + c] = std::uint8_t(random() % std::uint32_t(a + 1));
    }
    const struct {
        float x, y, r, opacity;
    } cases[] = {
        { 20.3f, 14.6f, 3.9f, 1 }, { 20.5f, 14.1f, 1.2f, 0.37f }, { 1.2f, 3.4f, 2.5f, 0.8f },
        { 39.6f, 27.9f, 3.1f, 0.55f }, { 10.9f, 28.4f, 0.7f, 1 }, { 40.4f, 0.3f, 2.2f, 0.21f },
    };
    FlakeSprites sprites(gpu);
    ASSERT_TRUE(sprites.bake(1));
    const auto painted = [&](float opacity, const auto& c, const std::vector<std::uint8_t>& frame) {
        Particles p;
        p.flake(c.x, c.y, c.r, opacity);
        EXPECT_TRUE(sprites.place(p.vertices.data(), p.vertices.size()));
        std::vector<std::uint8_t> out = frame;
        sprites.paint(out.data(), std::size_t(size.width()) * 4, size);
        return out;
    };
    const std::vector<std::uint8_t> none(under.size(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.opacity));
        // Whole, the flake over nothing is its sprite's bytes; at its opacity, those scaled.
        const std::vector<std::uint8_t> sprite = painted(1, c, none);
        const std::vector<std::uint8_t> faint = painted(c.opacity, c, none);
        const std::vector<std::uint8_t> over = painted(c.opacity, c, under);
        const long o = std::lround(c.opacity * 256);
        int wrong = 0, drawn = 0;
        for (std::size_t i = 0; i < under.size(); i += 4) {
            drawn += sprite[i + 3] > 0;
            const long a = (sprite[i + 3] * o + 128) >> 8;
            for (std::size_t ch = 0; ch < 4; ++ch) {
                const long s = (sprite[i + ch] * o + 128) >> 8;
                const long want = std::min(255L, s + std::lround(under[i + ch] * (255 - a) / 255.0));
                wrong += faint[i + ch] != s || over[i + ch] != want;
            }
        }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FlakeSpritesTest, OnlyPlainFlakesTheAtlasHoldsArePlaced)
{
    FlakeSprites sprites(gpu);
    ASSERT_TRUE(sprites.bake(1));
    struct Case {
        const char* name;
        std::function<void(Particles&)> add;
        bool placed;
    };
    const Case cases[] = {
        { "plain flakes and a chunk", [](Particles& p) { p.flake(20, 20, 1, 1), p.flake(40.3f, 30.7f, 3.6f, 0.5f), p.flake(60, 60, 4, 1); }, true },
        { "a snowball", [](Particles& p) { p.flake(20, 20, 2, 1), p.flake(40, 40, 3, 1, 7); }, false },
        { "a cap", [](Particles& p) { p.flake(40, 40, 3, 1, 1); }, false },
        { "a chunk larger than the atlas", [](Particles& p) { p.flake(40, 40, 5, 1); }, false },
        { "a flake streaked by the wind", [](Particles& p) {
              const float m = FlakeSprites::quadHalf(2);
              p.quad({ Float2 { 10, 12 }, Float2 { 30, 18 }, Float2 { 8, 20 }, Float2 { 28, 26 } }, 0, m / 2, 1, 2);
          }, false },
        { "a flake brighter than whole", [](Particles& p) { p.flake(40, 40, 2, 1.5f); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Particles p;
        c.add(p);
        EXPECT_EQ(sprites.place(p.vertices.data(), p.vertices.size()), c.placed);
        EXPECT_EQ(sprites.count(), c.placed ? p.vertices.size() / 6 : 0u);
    }
    EXPECT_TRUE(sprites.place(nullptr, 0));
    EXPECT_EQ(sprites.count(), 0u);
    FlakeSprites unbaked(gpu);
    Particles p;
    p.flake(20, 20, 2, 1);
    EXPECT_FALSE(unbaked.place(p.vertices.data(), p.vertices.size()));
}

TEST_F(FlakeSpritesTest, KeptFramesWithTheirFlakesPaintedShowWhatWholeFramesShow)
{
    const int w = 640, h = 400;
    FrostView whole(QSizeF(w, h), nullptr, services(42));
    FrostView kept(QSizeF(w, h), nullptr, services(42));
    whole.setTier(DrawTiers::Tier::economical);
    kept.setTier(DrawTiers::Tier::economical);
    kept.setSpritesForPixels(true);
    auto keptFrame = target(PixelFormat::bgra8Unorm, w, h);
    // What the window holds: the rectangles read back from the kept frame each frame, the
    // flakes painted over them.
    std::vector<std::uint8_t> shown(std::size_t(w) * h * 4);
    const std::vector<SnowSurface> edges { window(1, 60, 150, 300, 200), window(2, 400, 90, 200, 120) };
    int placed = 0;
    std::size_t flakes = 0;
    for (int i = 0; i < 90; ++i) {
        for (FrostView* v : { &whole, &kept }) {
            v->surfaces = edges;
            v->snowRate = i < 70 ? 1 : 0;
            v->amount = i >= 60 && i < 70 ? 3 : 1.5f;   // a storm streaks the flakes: the pipeline draws them
            v->snowMelt = i < 70 ? 0.04f : 40;
            v->level = 1.2f;
        }
        clock.advance(1.0 / 30);
        auto full = target(PixelFormat::bgra8Unorm, w, h);
        std::vector<GpuRegion> damage;
        run([&](GpuCommandBuffer& commands) { whole.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 1, 0, 0, 1 }), commands); });
        run([&](GpuCommandBuffer& commands) { kept.encodeKept(keptFrame, commands, damage); });
        for (const GpuRegion& r : damage)
            keptFrame->getBytes(&shown[(std::size_t(r.y) * w + std::size_t(r.x)) * 4], std::size_t(w) * 4, r);
        const std::vector<std::uint8_t> bare = shown;
        kept.paintSprites(shown.data(), std::size_t(w) * 4, QSize(w, h));
        placed += kept.spritesPlaced();
        flakes += kept.spriteCount();
        const std::vector<std::uint8_t> want = bytesOf(full);
        const Difference d = compare(shown, want, want), none = compare(bare, want, want);
        if (kept.spritesPlaced()) {
            // The flakes are where the whole frame has them, within their sub-pixel steps.
            ASSERT_LE(d.most, 40) << "frame " << i;
            ASSERT_LE(d.sum, 0.06 * none.sum + 64) << "frame " << i;
        } else {
            ASSERT_EQ(d.most, 0) << "frame " << i;
        }
        if (i == 40) {
            const QString dir = qEnvironmentVariable("VELMORA_RENDER_DIR");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QImage(shown.data(), w, h, QImage::Format_ARGB32_Premultiplied).save(QDir(dir).filePath("overlay-sprites-frame.png"));
                QImage(want.data(), w, h, QImage::Format_ARGB32_Premultiplied).save(QDir(dir).filePath("overlay-sprites-whole.png"));
            }
        }
    }
    // The frames placed their flakes, but for those in the storm.
    EXPECT_GE(placed, 70);
    EXPECT_LE(placed, 82);
    EXPECT_GT(flakes, std::size_t(placed) * 20);
}

TEST_F(FlakeSpritesTest, FramesComposedOnTheProcessorShowWhatReadBackFramesShowInFewerPixels)
{
    const int w = 640, h = 400;
    // The frames as read back with their flakes painted over them, and as composed on the
    // processor (the copy of the layer brought up to date where it changed).
    TwoWays t = twoWays(w, h, 7);
    FrostView& composed = *t.composed;
    const std::vector<SnowSurface> edges { window(1, 60, 150, 300, 200), window(2, 400, 90, 200, 120) };
    int composedFrames = 0;
    std::size_t readPixels = 0, composedPixels = 0;
    for (int i = 0; i < 120; ++i) {
        for (FrostView* v : t.both()) {
            v->surfaces = edges;
            v->snowRate = i < 95 ? 1 : 0;
            // A storm streaks the flakes for a while (the pipeline draws them: the copy falls behind).
            v->amount = i >= 50 && i < 58 ? 3 : 1.5f;
            v->snowMelt = i < 95 ? 0.04f : 40;
            // The cold grows, holds (its glints twinkle), turns to mist and back.
            v->level = i < 30 ? 0.6f + 0.02f * float(i) : 1.2f;
            v->misty = i >= 70 && i < 80;
        }
        clock.advance(1.0 / 30);
        const Shown now = next(t);
        if (now.onProcessor) {
            ++composedFrames;
            EXPECT_TRUE(composed.composePixels(t.shown.data(), std::size_t(w) * 4, QSize(w, h)).empty()) << "once";
            std::size_t px = 0;
            for (const QRect& r : now.composed)
                px += std::size_t(r.width()) * std::size_t(r.height());
            // Frames that go in whole (the first, and those after the copy fell behind) aside.
            if (px < std::size_t(w) * h) {
                composedPixels += px;
                readPixels += now.read;
            }
        }
        // Within one level everywhere: what the copy left out moved by no more.
        const Difference d = compare(t.shown, t.want, t.want);
        ASSERT_LE(d.most, 1) << "frame " << i;
    }
    // Composed but in the storm; the flakes and the twinkle redrawn in far fewer pixels.
    EXPECT_GE(composedFrames, 100);
    EXPECT_GT(readPixels, 0u);
    EXPECT_LT(composedPixels, readPixels / 2);
}

// While the processor paints the glints of composed frames, whatever else moves the layer (a
// wipe, the firelight, the cold, snow landing on the caps off the glints' rhythm, flakes the
// pipeline must draw) still shows as read-back frames show it, within one level.
TEST_F(FlakeSpritesTest, GlintsPaintedOnTheProcessorFollowWhatMovesTheLayer)
{
    const int w = 640, h = 400;
    struct Case {
        const char* name;
        std::function<void(FrostView&, int)> at;   // the frame's inputs, frame by frame
    };
    const std::vector<Case> cases {
        { "a wipe across the ice", [](FrostView& v, int i) {
             if (i == 40 && v.renderer())
                 v.renderer()->wipe(QPointF(10, 30), QPointF(300, 12));
         } },
        { "a steady firelight comes and goes", [](FrostView& v, int i) {
             v.glow = i >= 40 && i < 60 ? 0.8f : 0;
             v.glowPos = QPointF(320, 380);
             v.steadyGlow = true;
         } },
        { "the cold deepens", [](FrostView& v, int i) { v.level = i < 45 ? 1.2f : 1.5f; } },
        { "the cold creeps", [](FrostView& v, int i) { v.level = 1.2f + 0.002f * float(i); } },
        // As slowly as the cold grows on the glass of a fire that is out (a little faster):
        // the processor paints the crisp edge beside the caps.
        { "the cold creeps slowly", [](FrostView& v, int i) { v.level = 1.2f + 0.0003f * float(i); } },
        { "the ice thaws slowly", [](FrostView& v, int i) { v.level = 1.2f - 0.0003f * float(i); } },
        { "snow lands in heaps", [](FrostView& v, int i) { v.amount = i >= 35 ? 4.0f : 1.5f; } },
        { "a storm streaks the flakes", [](FrostView& v, int i) { v.amount = i >= 40 && i < 46 ? 3.0f : 1.5f; } },
    };
    const std::vector<SnowSurface> edges { window(1, 60, 150, 300, 200), window(2, 400, 90, 200, 120) };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWays t = twoWays(w, h, 11);
        int painted = 0;
        for (int i = 0; i < 75; ++i) {
            for (FrostView* v : t.both()) {
                snowOver(*v, edges);
                v->level = 1.2f;
                v->glow = 0;
                c.at(*v, i);
            }
            clock.advance(1.0 / 30);
            next(t);
            painted += t.composed->glintsPainted();
            const Difference d = compare(t.shown, t.want, t.want);
            ASSERT_LE(d.most, 1) << "frame " << i;
        }
        // The glints were painted for a while (the case met them).
        EXPECT_GE(painted, 10);
    }
}

// Of unlit ice whose level creeps (the cold growing without a fire), kept frames redraw only
// the tiles where a pixel moved by a whole step: each frame stays within one level of a
// frame drawn whole at the same moment, in far fewer pixels than a move of the whole layer.
TEST_F(FlakeSpritesTest, CreepingColdRedrawsOnlyWhatMovesByAStep)
{
    const int w = 640, h = 400;
    FrostView kept(QSizeF(w, h), nullptr, services(5));
    FrostView whole(QSizeF(w, h), nullptr, services(5));
    kept.setTier(DrawTiers::Tier::economical);
    whole.setTier(DrawTiers::Tier::full);   // composes the layer afresh every frame
    auto keptFrame = target(PixelFormat::bgra8Unorm, w, h);
    auto wholeFrame = target(PixelFormat::bgra8Unorm, w, h);
    std::size_t creeping = 0, jump = 0;
    const int frames = 48;
    for (int i = 0; i <= frames; ++i) {
        // A frame at every refresh of the layer, so that both show the glints of one moment.
        const float level = i < frames ? 0.9f + 0.0005f * float(i) : 1.0f;
        for (FrostView* v : { &kept, &whole })
            v->level = level;
        clock.advance(FrostView::layerRefresh + 0.001);
        std::vector<GpuRegion> damage;
        run([&](GpuCommandBuffer& commands) {
            kept.encodeKept(keptFrame, commands, damage);
            whole.encodeFrame(GpuRenderPassDescriptor::clearing(wholeFrame, { 0, 0, 0, 0 }), commands);
        });
        const std::vector<std::uint8_t> a = bytesOf(keptFrame), b = bytesOf(wholeFrame);
        const Difference d = compare(a, b, b);
        ASSERT_LE(d.most, 1) << "frame " << i << " at level " << level;
        if (i >= 2 && i < frames)
            creeping += kept.lastDamagePixels();
        else if (i == frames)
            jump = kept.lastDamagePixels();
    }
    EXPECT_GT(jump, 0u);
    // A jump redraws all the ice; a creep the tiles its edge crosses, its glints and now and
    // then its depth.
    EXPECT_LT(creeping / std::size_t(frames - 2), jump * 17 / 20);
}

// Unlit ice whose level creeps, in frames composed on the processor: the crisp edge is painted
// there pixel by pixel where the layer's tiles lag, and the layer draws a tile again only
// when its depth may move by a step (or it lags far). Each frame stays within one level of a
// frame drawn whole at the same moment, while far fewer of the layer's tiles are drawn again
// than when read-back frames redraw every tile the edge crosses.
TEST_F(FlakeSpritesTest, CreepingColdComposedOnTheProcessorPaintsItsEdgePixelByPixel)
{
    const int w = 640, h = 400;
    struct Case {
        const char* name;
        float from, perStep;   // the level, and how far it moves each refresh of the layer
    };
    const std::vector<Case> cases {
        { "the cold grows", 0.9f, 0.0006f },
        { "the ice thaws", 1.0f, -0.0006f },
        { "grows where the glass is clear but for the corners", 0.3f, 0.0006f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = keptView(w, h, 5, true), read = keptView(w, h, 5, false);
        FrostView &composed = *made, &readBack = *read;
        FrostView whole(QSizeF(w, h), nullptr, services(5));
        whole.setTier(DrawTiers::Tier::full);   // composes the layer afresh every frame
        auto composedFrame = target(PixelFormat::bgra8Unorm, w, h);
        auto readFrame = target(PixelFormat::bgra8Unorm, w, h);
        auto wholeFrame = target(PixelFormat::bgra8Unorm, w, h);
        std::vector<std::uint8_t> shown(std::size_t(w) * h * 4);
        int composedFrames = 0;
        const int frames = 40;
        for (int i = 0; i < frames; ++i) {
            for (FrostView* v : { &composed, &readBack, &whole })
                v->level = c.from + c.perStep * float(i);
            // A frame at every refresh of the layer, so that all show the glints of one moment.
            clock.advance(FrostView::layerRefresh + 0.001);
            std::vector<GpuRegion> damage;
            run([&](GpuCommandBuffer& commands) {
                composed.encodeKept(composedFrame, commands, damage);
                readBack.encodeKept(readFrame, commands, damage);
                whole.encodeFrame(GpuRenderPassDescriptor::clearing(wholeFrame, { 0, 0, 0, 0 }), commands);
            });
            if (composed.composedOnProcessor()) {
                composed.composePixels(shown.data(), std::size_t(w) * 4, QSize(w, h));
                ++composedFrames;
            } else {
                shown = bytesOf(composedFrame);
            }
            const std::vector<std::uint8_t> want = bytesOf(wholeFrame);
            const Difference d = compare(shown, want, want);
            ASSERT_LE(d.most, 1) << "frame " << i << " at level " << composed.level;
        }
        EXPECT_GE(composedFrames, frames - 2);
        EXPECT_GT(readBack.levelTilesDrawn(), 0);
        EXPECT_LT(composed.levelTilesDrawn() * 3, readBack.levelTilesDrawn());
    }
}

// The window system shows only the rectangles a composed frame gives: they must hold every
// pixel that changed, whether flakes moved, glints twinkled, snow landed on the caps or the
// cold crept (its edge painted block by block).
TEST_F(FlakeSpritesTest, TheRectanglesOfAComposedFrameHoldEveryPixelThatChanged)
{
    const int w = 640, h = 400;
    struct Case {
        const char* name;
        float from, perFrame;   // the level and how far it creeps each frame
    };
    const std::vector<Case> cases {
        { "snow over still ice", 1.2f, 0 },
        { "snow while the cold grows", 0.8f, 0.004f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWays t = twoWays(w, h, 11);
        const std::vector<SnowSurface> edges { window(1, 60, 150, 300, 200), window(2, 400, 90, 200, 120) };
        // What the window system shows: the rectangles given, taken from the frame's pixels.
        std::vector<std::uint8_t> seen(t.shown.size());
        int composedFrames = 0;
        std::size_t given = 0;
        for (int i = 0; i < 80; ++i) {
            for (FrostView* v : t.both()) {
                snowOver(*v, edges);
                v->level = c.from + c.perFrame * float(i);
            }
            clock.advance(1.0 / 30);
            const Shown now = next(t);
            if (now.onProcessor) {
                ++composedFrames;
                for (const QRect& r : now.composed) {
                    ASSERT_TRUE(QRect(0, 0, w, h).contains(r)) << "frame " << i;
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        std::memcpy(&seen[(std::size_t(y) * w + std::size_t(r.x())) * 4],
                                    &t.shown[(std::size_t(y) * w + std::size_t(r.x())) * 4], std::size_t(r.width()) * 4);
                    given += std::size_t(r.width()) * std::size_t(r.height());
                }
            } else {
                seen = t.shown;   // read back where drawn: the damage it gives is the frame's
            }
            std::size_t missed = 0;
            for (std::size_t p = 0; p < seen.size(); p += 4)
                missed += std::memcmp(&seen[p], &t.shown[p], 4) != 0;
            ASSERT_EQ(missed, 0u) << "frame " << i;
        }
        EXPECT_GE(composedFrames, 70);
        // Rectangles, not the whole frame each time.
        EXPECT_LT(given, std::size_t(composedFrames) * std::size_t(w) * std::size_t(h) / 4);
    }
}
