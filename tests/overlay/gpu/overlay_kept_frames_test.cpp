// The overlay's cheap paths draw what the general ones draw: kept frames redrawn where they
// changed against whole frames, the particle pipelines of one family of kinds against
// snowDraw, the frost layer over the parts the cold can reach against the whole layer.
#include "overlay/FrostOverlay.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"
#include "OverlayGpuTestSupport.h"
#include "platform/Clock.h"

#include <QDir>
#include <QImage>

#include <cmath>

using namespace gputest;
using namespace overlaygputest;

namespace {

// Pixels that differ between two pictures of one size.
int differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QImage render(const GpuTexturePtr& texture) { return texture->toImage(); }

// Quads of snow over the triangles it writes.
class Particles final : public TriangleParticles {
public:

    void quad(float x, float y, float half, float kind, float aw, float bz, float bw)
    {
        const auto corner = [&](float cx, float cy, float u, float v) {
            SnowVertex s;
            s.a = { cx, cy, kind, aw };
            s.b = { u, v, bz, bw };
            return s;
        };
        const SnowVertex tl = corner(x - half, y - half, -1.3f, -1.3f), tr = corner(x + half, y - half, 1.3f, -1.3f),
                         bl = corner(x - half, y + half, -1.3f, 1.3f), br = corner(x + half, y + half, 1.3f, 1.3f);
        addQuad(tl, tr, bl, br);
    }
};

class OverlayKeptFrames : public testing::Test {
protected:
    const GPU& gpu = GPU::shared();
    ManualClock clock { 100 };

    FrostViewServices services(unsigned seed)
    {
        return FrostViewServices { .gpu = &gpu, .clock = &clock, .random = ParticleRandom::seeded(seed), .loadAtlas = {} };
    }

    void run(const std::function<void(GpuCommandBuffer&)>& encode) { runAndWait(gpu, encode); }
};

} // namespace

TEST_F(OverlayKeptFrames, TheParticlePipelinesOfEachFamilyDrawWhatSnowDrawDraws)
{
    Particles p;
    // Every kind, overlapping so that the order shows: flakes, a cap and its shadow, rain,
    // a trail, a leaf (on the lattice), fireflies, a ball, steam, then flakes again.
    for (int i = 0; i < 6; ++i)
        p.quad(20 + 9 * i, 20 + 5 * i, 6, 0, 0, 0.9f, 1.5f + i * 0.4f);
    p.quad(60, 40, 14, 1, 4, 1, 6);
    p.quad(60, 52, 14, 2, 0, 0.8f, 0);
    p.quad(30, 60, 8, 3, 1.3f, 1, 4);
    p.quad(40, 62, 8, 4, 0.5f, 0.7f, 3);
    p.quad(80, 20, 10, 5, 0.8f, 1, 0);
    p.quad(82, 24, 10, 5, -0.5f, 1, 0);
    p.quad(90, 60, 9, 6, 0, 1, 0);
    p.quad(95, 62, 9, 6, 0, 0.6f, 0);
    p.quad(50, 80, 10, 7, 0.7f, 1, 6);
    p.quad(70, 80, 10, 8, 3, 0.8f, 0);
    p.quad(72, 78, 6, 0, 0, 1, 3);
    p.quad(74, 30, 6, 0, 0, 1, 2);

    const QSizeF size(128, 96);
    auto own = target(PixelFormat::bgra8Unorm, 128, 96);
    auto general = target(PixelFormat::bgra8Unorm, 128, 96);
    SnowRenderer renderer(gpu);
    run([&](GpuCommandBuffer& commands) {
        auto enc = commands.makeRenderEncoder(GpuRenderPassDescriptor::clearing(own, { 0.1, 0.2, 0.3, 0.5 }));
        renderer.encode(p, *enc, size, 12.5f);
        enc->endEncoding();
    });
    EXPECT_EQ(renderer.lastDrawCount(), 7);   // a draw per run of one family: 0, 1-2, 3-4, 5, 6, 7-8, 0
    // The same vertices through snowDraw alone.
    auto buffer = gpu.device->makeBuffer(p.vertices.data(), p.vertices.size() * sizeof(SnowVertex));
    run([&](GpuCommandBuffer& commands) {
        auto enc = commands.makeRenderEncoder(GpuRenderPassDescriptor::clearing(general, { 0.1, 0.2, 0.3, 0.5 }));
        const Float4 view { 128, 96, 12.5f, 0 };
        enc->setPipelineState(gpu.snowDraw);
        enc->setVertexBuffer(buffer, 0, 0);
        enc->setVertexBytes(view, 1);
        enc->setFragmentBytes(view, 0);
        enc->setFragmentTexture(gpu.noiseTex, 0);
        enc->drawPrimitives(PrimitiveType::triangle, 0, int(p.vertices.size()));
        enc->endEncoding();
    });
    const QImage a = render(own), b = render(general);
    EXPECT_EQ(differing(a, b), 0);
    EXPECT_GT(qAlpha(a.pixel(60, 36)), 240);   // the cap drew
}

TEST_F(OverlayKeptFrames, TheFrostLayerOverTheReachOfTheColdIsTheWholeLayer)
{
    struct Case {
        const char* name;
        float level;
        bool mist;
        float glow;
        bool partial;   // the reach leaves some of the screen out
    };
    for (const Case& c : { Case { "ice low", 0.4f, false, 0, true }, Case { "ice", 1.1f, false, 0.9f, true },
                           Case { "ice deep", 2.2f, false, 0.5f, false }, Case { "mist", 0.8f, true, 0.7f, false },
                           Case { "mist low", 0.2f, true, 0, true }, Case { "glow only", 0, false, 1, false } }) {
        SCOPED_TRACE(c.name);
        const int w = 480, h = 270;
        FrostRenderer renderer(w, h, 1.0, 13.0f, gpu, clock);
        renderer.wipe({ 30, 200 }, { 300, 150 });
        FrostUniforms u;
        u.level = c.level;
        u.style = c.mist ? 1 : 0;
        u.glow = c.glow;
        u.glowPos = { 420, 230 };
        u.flicker = 0.97f;
        u.time = 3.3f;
        auto whole = target(PixelFormat::bgra8Unorm, w, h);
        auto parts = target(PixelFormat::bgra8Unorm, w, h);
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = whole;
        run([&](GpuCommandBuffer& commands) { renderer.encode(pass, commands, u); });   // bakes
        run([&](GpuCommandBuffer& commands) { renderer.encode(pass, commands, u); });
        OverlayDamage area(QSize(w, h));
        ASSERT_TRUE(renderer.coverage(u, area));
        if (c.partial) {
            EXPECT_FALSE(area.isFull());
        }
        pass.colorAttachments[0].texture = parts;
        run([&](GpuCommandBuffer& commands) { renderer.encodeRegions(pass, commands, u, area.regions()); });
        EXPECT_EQ(differing(render(whole), render(parts)), 0);
        // Of ice, a later time changes only the glints (and without firelight, the flicker
        // nothing): the layer drawn again over their tiles alone is the whole layer of that
        // time.
        if (c.mist || c.level <= 0)
            continue;
        const QImage earlier = render(whole);
        FrostUniforms later = u;
        later.time = 4.1f;
        if (c.glow <= 0)
            later.flicker = 0.81f;
        OverlayDamage glints(QSize(w, h));
        ASSERT_TRUE(renderer.coverage(later, glints, true));
        EXPECT_LT(glints.markedTiles(), area.markedTiles() / 2);
        run([&](GpuCommandBuffer& commands) { renderer.encodeRegions(pass, commands, later, glints.regions(), true); });
        pass.colorAttachments[0].texture = whole;
        run([&](GpuCommandBuffer& commands) { renderer.encode(pass, commands, later); });
        const QImage twinkled = render(whole);
        EXPECT_GT(differing(twinkled, earlier), 0);
        EXPECT_EQ(differing(twinkled, render(parts)), 0);
    }
    // Without a pattern of the style asked for, the reach is not known.
    FrostRenderer fresh(64, 64, 1.0, 1.0f, gpu, clock);
    FrostUniforms cold;
    cold.level = 1;
    OverlayDamage area(QSize(64, 64));
    EXPECT_FALSE(fresh.coverage(cold, area));
    EXPECT_TRUE(area.isEmpty());
}

TEST_F(OverlayKeptFrames, KeptFramesShowWhatWholeFramesShow)
{
    for (const DrawTiers::Tier tier : { DrawTiers::Tier::economical, DrawTiers::Tier::full }) {
    SCOPED_TRACE(DrawTiers::name(tier));
    const int w = 640, h = 400;
    FrostView whole(QSizeF(w, h), nullptr, services(42));
    FrostView kept(QSizeF(w, h), nullptr, services(42));
    whole.setTier(tier);
    kept.setTier(tier);
    auto keptFrame = target(PixelFormat::bgra8Unorm, w, h);
    const std::vector<SnowSurface> edges { window(1, 60, 150, 300, 200), window(2, 400, 90, 200, 120) };
    std::size_t damaged = 0;
    int unchanged = 0;
    for (int i = 0; i < 150; ++i) {
        for (FrostView* v : { &whole, &kept }) {
            v->surfaces = edges;
            v->snowRate = i < 110 ? 1 : 0;
            v->amount = 3;
            v->snowMelt = i < 110 ? 0.04f : 40;
            v->level = i < 95 ? 0.9f + 0.002f * i : (i < 120 ? 0.6f : 0);
            v->misty = i >= 70 && i < 95;
            v->glow = i >= 40 && i < 120 ? 0.8f : 0;
            v->glowPos = QPointF(560, 330);
            v->steadyGlow = i >= 55;
            if (i == 30 || i == 31)
                v->renderer()->wipe({ 40.0 + i, 300 }, { 600, 60.0 + i });
            if (i % 10 == 0 && v->renderer())
                v->renderer()->refreeze(0.5f, 0.05f);
            if (i == 130)
                v->setEffect(ScreenEffect::fireflies);
            v->fireflyAmount = 1;
        }
        clock.advance(1.0 / 30);
        auto full = target(PixelFormat::bgra8Unorm, w, h);
        std::vector<GpuRegion> damage;
        run([&](GpuCommandBuffer& commands) { whole.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 1, 0, 0, 1 }), commands); });
        run([&](GpuCommandBuffer& commands) { kept.encodeKept(keptFrame, commands, damage); });
        const QImage a = render(full), b = render(keptFrame);
        ASSERT_EQ(differing(a, b), 0) << "frame " << i;
        damaged += kept.lastDamagePixels();
        unchanged += damage.empty();
        if (i == 100) {
            const QString dir = qEnvironmentVariable("VELMORA_RENDER_DIR");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                b.save(QDir(dir).filePath(QStringLiteral("overlay-kept-frame.png")));
            }
        }
    }
    // Most frames redraw a small part of the frame (the full tier composes the frost
    // layer whenever it moves).
    if (tier == DrawTiers::Tier::economical) {
        EXPECT_LT(double(damaged) / 150.0, 0.6 * w * h);
    }
    (void)unchanged;
    }
}

namespace {

// Where the snow lying on a pile can be drawn (its caps and shadows, points), with a
// point to spare all round.
QRectF lyingBand(const SnowField::Pile& pile)
{
    return QRectF(pile.rect.left() - 1, pile.rect.top() - pile.maxH - 2, pile.rect.width() + 2,
                  pile.maxH + pile.deepestDrop + 10);
}

} // namespace

TEST_F(OverlayKeptFrames, TheEconomicalTierHoldsLyingSnowWhileSnowFalls)
{
    // Snow falling on two windows and the ground: against the full tier's exact frames, the
    // economical frames differ only on the lying snow, draw it again at the slow rate (and
    // when a column moves by more than the tolerance) and between those redraws leave most
    // of it alone.
    const int w = 480, h = 300;
    FrostView exact(QSizeF(w, h), nullptr, services(31));
    FrostView cheap(QSizeF(w, h), nullptr, services(31));
    exact.setTier(DrawTiers::Tier::full);
    const std::vector<SnowSurface> edges { window(1, 40, 120, 200, 120), window(2, 280, 60, 160, 100) };
    for (FrostView* v : { &exact, &cheap }) {
        v->surfaces = edges;
        v->snowRate = 1;
        v->amount = 3;
        v->snowMelt = 0.04f;
        for (int i = 0; i < 40 * 30; ++i)
            v->snow().step(1.0f / 30, 3, 0.04f, edges);
    }
    ASSERT_GT(cheap.snow().pile(1)->total(), 100.0);
    ASSERT_GT(cheap.snow().flakes().size(), 50u);
    auto frame = target(PixelFormat::bgra8Unorm, w, h);
    std::vector<GpuRegion> damage;
    const auto both = [&] {
        clock.advance(1.0 / 30);
        auto full = target(PixelFormat::bgra8Unorm, w, h);
        run([&](GpuCommandBuffer& commands) { exact.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 0, 0, 0, 0 }), commands); });
        run([&](GpuCommandBuffer& commands) { cheap.encodeKept(frame, commands, damage); });
        return render(full);
    };
    const long drawsBefore = cheap.lyingDraws();
    int differingFrames = 0, heldFrames = 0, mostlyLeft = 0;
    for (int i = 0; i < 60; ++i) {
        const long drawn = cheap.lyingDraws();
        const QImage a = both(), b = render(frame);
        std::vector<QRectF> bands { lyingBand(cheap.snow().ground()) };
        for (const auto& [id, pile] : cheap.snow().piles())
            bands.push_back(lyingBand(*pile));
        if (i > 0 && cheap.lyingDraws() == drawn) {
            // Of the lying snow, the frame redraws only what flakes passed over.
            double band = 0, redrawn = 0;
            for (const QRectF& r : bands) {
                band += r.width() * r.height();
                for (const GpuRegion& d : damage) {
                    const QRectF in = r.intersected(QRectF(d.x, d.y, d.width, d.height));
                    redrawn += in.width() * in.height();
                }
            }
            ++heldFrames;
            mostlyLeft += redrawn < 0.5 * band;
        }
        int off = 0, on = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (a.pixel(x, y) == b.pixel(x, y))
                    continue;
                const bool lying = std::any_of(bands.begin(), bands.end(), [&](const QRectF& r) { return r.contains(x + 0.5, y + 0.5); });
                (lying ? on : off) += 1;
            }
        ASSERT_EQ(off, 0) << "frame " << i;
        differingFrames += on > 0;
    }
    EXPECT_GT(differingFrames, 0);   // the caps are held between their redraws
    // Two seconds: the first frame, about four redraws a second, a few for columns that moved.
    const long draws = cheap.lyingDraws() - drawsBefore;
    EXPECT_GE(draws, 8);
    EXPECT_LE(draws, 30);
    EXPECT_GE(heldFrames, 30);
    EXPECT_EQ(mostlyLeft, heldFrames);

    // A snowball scooped from a pile redraws the pile at the next frame, whatever the slow
    // rate: with the last flakes gone, that frame is the exact one.
    for (FrostView* v : { &exact, &cheap }) {
        for (int i = 0; i < 30 * 30 && !v->snow().flakes().empty(); ++i)
            v->snow().step(1.0f / 30, 0, 0.04f, edges);
        ASSERT_TRUE(v->snow().flakes().empty());
        ASSERT_TRUE(v->snow().chunks().empty());
        v->snowRate = 0;
    }
    long draws0 = cheap.lyingDraws();
    for (int i = 0; i < 30 && cheap.lyingDraws() == draws0; ++i)
        both();
    ASSERT_GT(cheap.lyingDraws(), draws0);
    const SnowField::Pile& pile = *cheap.snow().pile(1);
    std::size_t deepest = 0;
    for (std::size_t j = 0; j < pile.h.size(); ++j)
        if (pile.h[j] > pile.h[deepest])
            deepest = j;
    ASSERT_GT(pile.h[deepest], 4.0f);
    const QPointF at(pile.rect.left() + 3.0 * double(deepest), pile.rect.top() - pile.h[deepest] / 2);
    ASSERT_TRUE(exact.mouseDown(at, 1.0));
    ASSERT_TRUE(cheap.mouseDown(at, 1.0));
    draws0 = cheap.lyingDraws();
    const QImage scooped = both();
    EXPECT_EQ(cheap.lyingDraws(), draws0 + 1);
    EXPECT_EQ(differing(scooped, render(frame)), 0);
}

TEST_F(OverlayKeptFrames, AFrameWhereNothingMovesChangesNothing)
{
    FrostView view(QSizeF(320, 200), nullptr, services(5));
    view.level = 1.2f;
    view.misty = true;   // condensation, no fire, no snow: nothing moves by itself
    auto frame = target(PixelFormat::bgra8Unorm, 320, 200);
    std::vector<GpuRegion> damage;
    clock.advance(0.05);
    run([&](GpuCommandBuffer& commands) { view.encodeKept(frame, commands, damage); });
    ASSERT_EQ(damage.size(), 1u);   // the first frame: all of it
    EXPECT_EQ(damage[0].width, 320);
    EXPECT_EQ(damage[0].height, 200);
    for (int i = 0; i < 20; ++i) {
        clock.advance(1.0 / 30);
        run([&](GpuCommandBuffer& commands) { view.encodeKept(frame, commands, damage); });
        EXPECT_TRUE(damage.empty()) << i;
    }
    // A wipe redraws only around the wiped path.
    view.renderer()->wipe({ 100, 100 }, { 140, 100 });
    clock.advance(1.0 / 30);
    run([&](GpuCommandBuffer& commands) { view.encodeKept(frame, commands, damage); });
    ASSERT_FALSE(damage.empty());
    for (const GpuRegion& r : damage) {
        EXPECT_GE(r.x, 100 - 13 - 16);
        EXPECT_LE(r.x + r.width, 140 + 13 + 16);
    }
    // Another texture to keep: drawn whole.
    auto other = target(PixelFormat::bgra8Unorm, 320, 200);
    clock.advance(1.0 / 30);
    run([&](GpuCommandBuffer& commands) { view.encodeKept(other, commands, damage); });
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(render(other), render(frame));
}

TEST_F(OverlayKeptFrames, SnowLyingStillIsDrawnAtTheSlowRate)
{
    const int w = 480, h = 300;
    FrostView whole(QSizeF(w, h), nullptr, services(9));
    FrostView kept(QSizeF(w, h), nullptr, services(9));
    const std::vector<SnowSurface> edges { window(1, 40, 120, 300, 150) };
    // A while of heavy snow, then none until the last flake has gone.
    for (FrostView* v : { &whole, &kept }) {
        v->surfaces = edges;
        v->amount = 3;
        for (int i = 0; i < 60 * 30; ++i)
            v->snow().step(1.0f / 30, i < 40 * 30 ? 3.0f : 0.0f, 0.04f, edges);
        ASSERT_TRUE(v->snow().flakes().empty());
        v->snowRate = 0;
        v->snowMelt = 0.04f;
    }
    auto frame = target(PixelFormat::bgra8Unorm, w, h);
    std::vector<GpuRegion> damage;
    int presented = 0;
    for (int i = 0; i < 60; ++i) {
        clock.advance(1.0 / 30);
        auto full = target(PixelFormat::bgra8Unorm, w, h);
        run([&](GpuCommandBuffer& commands) { whole.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 0, 0, 0, 0 }), commands); });
        const QImage before = render(frame);
        run([&](GpuCommandBuffer& commands) { kept.encodeKept(frame, commands, damage); });
        if (damage.empty()) {
            EXPECT_EQ(render(frame), before) << i;
            continue;
        }
        ++presented;
        EXPECT_EQ(differing(render(full), render(frame)), 0) << i;
    }
    // Two seconds at 30 frames a second: the first frame, then about four a second.
    EXPECT_GE(presented, 7);
    EXPECT_LE(presented, 10);
    EXPECT_GT(kept.snow().ground().total() + kept.snow().pile(1)->total(), 10.0);

    // A snowball in play, or snow switched off and melting fast, is drawn every frame.
    kept.snowMelt = whole.snowMelt = 40;
    presented = 0;
    for (int i = 0; i < 6; ++i) {
        clock.advance(1.0 / 30);
        run([&](GpuCommandBuffer& commands) { kept.encodeKept(frame, commands, damage); });
        presented += !damage.empty();
    }
    EXPECT_EQ(presented, 6);
}

TEST_F(OverlayKeptFrames, APileCutOrHiddenWhileSnowLiesStillGoesAtTheNextFrame)
{
    struct Case {
        const char* name;
        std::vector<SnowSurface::Span> spans;   // the cap's spans from then on
        bool hidden;                            // its window gone for a change of workspace
    };
    for (const Case& c : { Case { "span cut", { { 42, 160 } }, false },
                           Case { "a window over its middle", { { 42, 120 }, { 220, 338 } }, false },
                           Case { "hidden", {}, true } }) {
        SCOPED_TRACE(c.name);
        const int w = 480, h = 300;
        FrostView whole(QSizeF(w, h), nullptr, services(11));
        FrostView kept(QSizeF(w, h), nullptr, services(11));
        std::vector<SnowSurface> edges { window(1, 40, 120, 300, 150) };
        for (FrostView* v : { &whole, &kept }) {
            v->surfaces = edges;
            for (int i = 0; i < 50 * 30; ++i)
                v->snow().step(1.0f / 30, i < 30 * 30 ? 3.0f : 0.0f, 0.04f, edges);
            ASSERT_TRUE(v->snow().flakes().empty());
            ASSERT_TRUE(v->snow().chunks().empty());
            v->snowMelt = 0.04f;
        }
        ASSERT_GT(kept.snow().pile(1)->total(), 100.0);
        auto frame = target(PixelFormat::bgra8Unorm, w, h);
        std::vector<GpuRegion> damage;
        const auto both = [&] {
            clock.advance(1.0 / 30);
            auto full = target(PixelFormat::bgra8Unorm, w, h);
            run([&](GpuCommandBuffer& commands) { whole.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 0, 0, 0, 0 }), commands); });
            run([&](GpuCommandBuffer& commands) { kept.encodeKept(frame, commands, damage); });
            return render(full);
        };
        // Until the snow lies still and a slow-rate frame has just been drawn.
        int quiet = 0;
        for (int i = 0; i < 30 && quiet < 2; ++i) {
            both();
            quiet = damage.empty() ? quiet + 1 : 0;
        }
        ASSERT_EQ(quiet, 2) << "the still snow is not drawn at the slow rate";
        for (int i = 0; i < 30; ++i) {
            both();
            if (!damage.empty())
                break;
        }
        ASSERT_FALSE(damage.empty());

        if (c.hidden) {
            edges.clear();
            whole.snow().quietUntil = whole.snow().t() + 1.5f;
            kept.snow().quietUntil = kept.snow().t() + 1.5f;
        } else {
            edges[0].spans = c.spans;
        }
        whole.surfaces = kept.surfaces = edges;
        const QImage next = both();
        EXPECT_FALSE(damage.empty());
        EXPECT_EQ(differing(next, render(frame)), 0);
        ASSERT_TRUE(kept.snow().pile(1));
        EXPECT_EQ(kept.snow().pile(1)->spans.size(), c.spans.size());
        // Then the slow rate again, each frame drawn matching the whole one.
        int presented = 0;
        for (int i = 0; i < 15; ++i) {
            const QImage a = both();
            if (damage.empty())
                continue;
            ++presented;
            EXPECT_EQ(differing(a, render(frame)), 0) << i;
        }
        EXPECT_LE(presented, 4);
    }
}

TEST_F(OverlayKeptFrames, EachTierShowsWhatItsWholeFramesShow)
{
    // Ice with its glints, a flickering fire and snow lying still: the economical tier holds
    // the layer and the lying snow at their slow rates, the full tier composes whatever moved
    // at every frame. The kept frame shows what the tier's whole frame shows (in the
    // economical tier, at the frames it presents).
    struct Case {
        DrawTiers::Tier tier;
        int fewestCompositions;
        int mostCompositions;
        int fewestPresented;
    };
    for (const Case c : { Case { DrawTiers::Tier::full, 30, 30, 30 }, Case { DrawTiers::Tier::economical, 2, 10, 2 } }) {
        SCOPED_TRACE(DrawTiers::name(c.tier));
        const int w = 480, h = 300;
        FrostView whole(QSizeF(w, h), nullptr, services(17));
        FrostView kept(QSizeF(w, h), nullptr, services(17));
        const std::vector<SnowSurface> edges { window(1, 40, 120, 300, 150) };
        for (FrostView* v : { &whole, &kept }) {
            v->setTier(c.tier);
            v->surfaces = edges;
            v->amount = 3;
            for (int i = 0; i < 50 * 30; ++i)
                v->snow().step(1.0f / 30, i < 30 * 30 ? 3.0f : 0.0f, 0.04f, edges);
            v->snowRate = 0;
            v->snowMelt = 0.04f;
            v->level = 1.1f;
            v->glow = 0.7f;
            v->glowPos = QPointF(400, 260);
        }
        auto frame = target(PixelFormat::bgra8Unorm, w, h);
        std::vector<GpuRegion> damage;
        clock.advance(1.0 / 30);
        auto first = target(PixelFormat::bgra8Unorm, w, h);
        run([&](GpuCommandBuffer& commands) { whole.encodeFrame(GpuRenderPassDescriptor::clearing(first, { 0, 0, 0, 0 }), commands); });
        run([&](GpuCommandBuffer& commands) { kept.encodeKept(frame, commands, damage); });
        const long composed = kept.layerCompositions();
        int presented = 0;
        for (int i = 0; i < 30; ++i) {
            clock.advance(1.0 / 30);
            auto full = target(PixelFormat::bgra8Unorm, w, h);
            run([&](GpuCommandBuffer& commands) { whole.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 0, 0, 0, 0 }), commands); });
            run([&](GpuCommandBuffer& commands) { kept.encodeKept(frame, commands, damage); });
            presented += !damage.empty();
            // The economical tier's frames in between keep the lying snow of the last one.
            if (c.tier == DrawTiers::Tier::full || !damage.empty()) {
                ASSERT_EQ(differing(render(full), render(frame)), 0) << "frame " << i;
            }
        }
        EXPECT_GE(kept.layerCompositions() - composed, c.fewestCompositions);
        EXPECT_LE(kept.layerCompositions() - composed, c.mostCompositions);
        EXPECT_GE(presented, c.fewestPresented);
    }
}

TEST_F(OverlayKeptFrames, TheEconomicalFirelightIsRedrawnOnlyWhereItMovedByAStep)
{
    // The firelight on the glass, flickering for two seconds, alone and over ice: against the
    // exact light of each moment (the full tier), each frame the economical tier redraws is
    // nowhere a whole 8-bit step off, and it redraws far less than the light's reach.
    for (const float level : { 0.0f, 1.1f }) {
        SCOPED_TRACE(level);
        const int w = 640, h = 360;
        FrostView exact(QSizeF(w, h), nullptr, services(23));
        FrostView cheap(QSizeF(w, h), nullptr, services(23));
        exact.setTier(DrawTiers::Tier::full);
        for (FrostView* v : { &exact, &cheap }) {
            v->snowRate = 0;
            v->level = level;
            v->glow = 0.9f;
            v->glowPos = QPointF(500, 300);
        }
        auto frame = target(PixelFormat::bgra8Unorm, w, h);
        std::vector<GpuRegion> damage;
        clock.advance(1.0 / 30);
        auto first = target(PixelFormat::bgra8Unorm, w, h);
        run([&](GpuCommandBuffer& commands) { exact.encodeFrame(GpuRenderPassDescriptor::clearing(first, { 0, 0, 0, 0 }), commands); });
        run([&](GpuCommandBuffer& commands) { cheap.encodeKept(frame, commands, damage); });
        const std::size_t reach = cheap.lastDamagePixels();
        ASSERT_GT(reach, std::size_t(w * h / 4));
        std::size_t redrawn = 0;
        int presented = 0;
        for (int i = 0; i < 60; ++i) {
            clock.advance(1.0 / 30);
            auto full = target(PixelFormat::bgra8Unorm, w, h);
            run([&](GpuCommandBuffer& commands) { exact.encodeFrame(GpuRenderPassDescriptor::clearing(full, { 0, 0, 0, 0 }), commands); });
            run([&](GpuCommandBuffer& commands) { cheap.encodeKept(frame, commands, damage); });
            redrawn += cheap.lastDamagePixels();
            presented += !damage.empty();
            if (damage.empty())
                continue;
            const QImage a = render(full), b = render(frame);
            int largest = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                         std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
                }
            // Over ice the glints keep their twinkle between the slow redraws of the layer.
            if (level == 0) {
                ASSERT_LE(largest, 1) << "frame " << i;
            }
        }
        // At most eight redraws a second, each of the tiles the light moved by a step.
        EXPECT_LE(presented, 17);
        EXPECT_GT(presented, 4);
        if (level == 0) {
            EXPECT_LT(redrawn, reach * std::size_t(presented) / 2);
        }
    }

    // A change of the light under a step at its strongest redraws nothing.
    FrostView still(QSizeF(640, 360), nullptr, services(29));
    still.snowRate = 0;
    still.glow = 0.9f;
    still.glowPos = QPointF(500, 300);
    still.steadyGlow = true;
    auto frame = target(PixelFormat::bgra8Unorm, 640, 360);
    std::vector<GpuRegion> damage;
    clock.advance(1.0 / 30);
    run([&](GpuCommandBuffer& commands) { still.encodeKept(frame, commands, damage); });
    const std::size_t reach = still.lastDamagePixels();
    ASSERT_FALSE(damage.empty());
    for (int i = 0; i < 20; ++i) {
        still.glow += 0.0005f;   // 20 x 0.0005 x 0.88 x 51: 0.45 of a step
        clock.advance(0.3);
        run([&](GpuCommandBuffer& commands) { still.encodeKept(frame, commands, damage); });
        EXPECT_TRUE(damage.empty()) << i;
    }
    // A whole step at the fire's point is drawn there.
    still.glow += 0.03f;
    clock.advance(0.3);
    run([&](GpuCommandBuffer& commands) { still.encodeKept(frame, commands, damage); });
    ASSERT_FALSE(damage.empty());
    EXPECT_LT(still.lastDamagePixels(), reach);
}
