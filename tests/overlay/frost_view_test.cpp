// The overlay view without a GPU: its inputs, the effect change, what counts as active,
// snowballs from the mouse, the display timer's settings and the glow's flicker.
#include "overlay/FrostOverlay.h"

#include "FieldTestSupport.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using fieldtest::window;

GpuTexturePtr noAtlas(const QString&) { return nullptr; }

struct Fixture {
    ManualClock clock { 50 };
    std::shared_ptr<ScriptedParticleRandom> random = std::make_shared<ScriptedParticleRandom>(std::vector<float> { 0.25f });
    FrostView view { QSizeF(1200, 800), nullptr, FrostViewServices { .gpu = nullptr, .clock = &clock, .random = random, .loadAtlas = noAtlas } };

    // A window edge at y 300 from x 200 to 500 with `depth` points of snow on it.
    void snowOnEdge(float depth)
    {
        view.surfaces = { window(7, 200, 300, 300) };
        view.snow().step(0.01f, 0, 0, view.surfaces);
        SnowField::Pile* pile = view.snow().pile(7);
        ASSERT_TRUE(pile);
        std::fill(pile->h.begin(), pile->h.end(), depth);
    }
};

} // namespace

TEST(FrostView, StartsAsTheDesignSays)
{
    Fixture f;
    FrostView& v = f.view;
    EXPECT_FLOAT_EQ(v.seed(), 12.5f);   // uniform in 0 ... 50 from the view's random source
    EXPECT_EQ(v.lastDraw(), 50);
    EXPECT_EQ(v.effect(), ScreenEffect::snow);
    EXPECT_EQ(v.level, 0);
    EXPECT_EQ(v.glow, 0);
    EXPECT_EQ(v.glowPos, QPointF(-9999, -9999));
    EXPECT_FALSE(v.steadyGlow);
    EXPECT_FALSE(v.misty);
    EXPECT_EQ(v.snowRate, 0);
    EXPECT_EQ(v.amount, 1);
    EXPECT_EQ(v.snowMelt, 0);
    EXPECT_EQ(v.fireflyAmount, 0);
    EXPECT_TRUE(v.surfaces.empty());
    EXPECT_EQ(v.renderer(), nullptr);   // made by the first frame
    EXPECT_EQ(v.sizePt(), QSizeF(1200, 800));
    EXPECT_EQ(v.snow().size(), QSizeF(1200, 800));
    EXPECT_EQ(v.preferredFramesPerSecond(), 30);
    EXPECT_FALSE(v.isPaused());
}

TEST(FrostView, SnowIsActiveWhileItSnowsOrSnowLies)
{
    Fixture f;
    EXPECT_FALSE(f.view.snowActive());
    f.view.snowRate = 0.001f;
    EXPECT_FALSE(f.view.snowActive());   // at or below 0.001 nothing falls
    f.view.snowRate = 0.0011f;
    EXPECT_TRUE(f.view.snowActive());
    f.view.snowRate = 0;
    f.snowOnEdge(2);
    EXPECT_TRUE(f.view.snowActive());     // snow lies on a window
}

TEST(FrostView, LeavesAndFirefliesAreActiveWhileTheyComeOrAreThere)
{
    for (ScreenEffect e : { ScreenEffect::leaves, ScreenEffect::petals }) {
        Fixture f;
        f.view.setEffect(e);
        EXPECT_FALSE(f.view.snowActive());
        f.view.snowRate = 0.5f;
        EXPECT_TRUE(f.view.snowActive());
        for (int i = 0; i < 60; ++i)
            f.view.stepParticles(0.1f);
        f.view.snowRate = 0;
        EXPECT_TRUE(f.view.snowActive()) << "leaves still fall or lie";
        f.view.fireflyAmount = 1;   // not this effect's input
        LeafField* field = e == ScreenEffect::leaves ? f.view.leaves() : f.view.petals();
        ASSERT_TRUE(field);
        field->leaves().clear();
        f.view.fireflyAmount = 0;
        EXPECT_FALSE(f.view.snowActive());
    }
    Fixture f;
    f.view.setEffect(ScreenEffect::fireflies);
    f.view.snowRate = 1;   // not the fireflies' input
    EXPECT_FALSE(f.view.snowActive());
    f.view.fireflyAmount = 0.5f;
    EXPECT_TRUE(f.view.snowActive());
    for (int i = 0; i < 30; ++i)
        f.view.stepParticles(0.1f);
    f.view.fireflyAmount = 0;
    ASSERT_TRUE(f.view.fireflies());
    EXPECT_FALSE(f.view.fireflies()->flies().empty());
    EXPECT_TRUE(f.view.snowActive());
    f.view.fireflies()->flies().clear();
    EXPECT_FALSE(f.view.snowActive());
}

TEST(FrostView, ChangingTheEffectDropsWhatTheNewOneDoesNotUse)
{
    // From every effect to every other: the old effect's particles go (its field dropped,
    // or the snow cleared); snow lying on the windows stays only when the new effect is snow.
    const ScreenEffect all[] = { ScreenEffect::snow, ScreenEffect::leaves, ScreenEffect::petals,
                                 ScreenEffect::fireflies };
    for (ScreenEffect from : all) {
        for (ScreenEffect to : all) {
            if (from == to)
                continue;
            Fixture f;
            FrostView& v = f.view;
            v.snowRate = 1;
            v.fireflyAmount = 1;
            v.setEffect(from);
            for (int i = 0; i < 40; ++i)
                v.stepParticles(0.1f);
            f.snowOnEdge(3);   // snow lies, whatever the effect (as it may have before)
            const auto label = [&] { return std::to_string(int(from)) + " -> " + std::to_string(int(to)); };
            v.setEffect(to);
            EXPECT_EQ(v.effect(), to);
            EXPECT_EQ(v.snow().isActive(), to == ScreenEffect::snow) << label();
            EXPECT_FALSE(v.leaves()) << label();
            EXPECT_FALSE(v.petals()) << label();
            EXPECT_FALSE(v.fireflies()) << label();
            // The new effect's field comes with its first frame, empty.
            v.snowRate = 0;
            v.fireflyAmount = 0;
            v.stepParticles(0);
            if (to == ScreenEffect::leaves) {
                EXPECT_TRUE(v.leaves() && v.leaves()->leaves().empty()) << label();
            }
            if (to == ScreenEffect::fireflies) {
                EXPECT_TRUE(v.fireflies() && v.fireflies()->flies().empty()) << label();
            }
        }
    }
}

TEST(FrostView, EachEffectIsMadeByItsFirstFrameAndStartsEmpty)
{
    Fixture f;
    FrostView& v = f.view;
    v.snowRate = 1;
    v.setEffect(ScreenEffect::petals);
    EXPECT_FALSE(v.petals());
    v.stepParticles(0.05f);
    ASSERT_TRUE(v.petals());
    EXPECT_EQ(v.petals()->style().atlas, QStringLiteral("petals.png"));
    EXPECT_EQ(v.petals()->size(), QSizeF(1200, 800));
    for (int i = 0; i < 50; ++i)
        v.stepParticles(0.1f);
    EXPECT_FALSE(v.petals()->leaves().empty());
    // To snow and back: the petals start afresh.
    v.setEffect(ScreenEffect::snow);
    EXPECT_FALSE(v.petals());
    v.setEffect(ScreenEffect::petals);
    v.stepParticles(0.0f);
    ASSERT_TRUE(v.petals());
    EXPECT_TRUE(v.petals()->leaves().empty());
    // The leaves take the autumn style.
    v.setEffect(ScreenEffect::leaves);
    v.stepParticles(0.05f);
    ASSERT_TRUE(v.leaves());
    EXPECT_EQ(v.leaves()->style().atlas, QStringLiteral("leaves.png"));
    EXPECT_FLOAT_EQ(v.leaves()->style().size.lower, 17);
    EXPECT_FLOAT_EQ(v.leaves()->style().ledgeSpacing, 55);
}

TEST(FrostView, ASnowballIsPickedUpOnlyFromDeepSnow)
{
    struct Case {
        float depth;
        ScreenEffect effect;
        bool picked;
    };
    for (const Case& c : { Case { 2, ScreenEffect::snow, true }, Case { 1.5f, ScreenEffect::snow, false },
                           Case { 1, ScreenEffect::snow, false }, Case { 5, ScreenEffect::leaves, false } }) {
        Fixture f;
        f.snowOnEdge(c.depth);
        f.view.setEffect(c.effect);
        if (c.effect != ScreenEffect::snow)   // the change cleared the snow: lay it again
            f.snowOnEdge(c.depth);
        f.view.setPaused(true);
        EXPECT_EQ(f.view.mouseDown(QPointF(350, 300 - c.depth), 10.0), c.picked) << c.depth;
        EXPECT_EQ(bool(f.view.snow().held), c.picked) << c.depth;
        EXPECT_EQ(f.view.isPaused(), !c.picked) << "a picked-up ball wakes the view";
    }
}

TEST(FrostView, ABallFollowsThePointerAndIsThrownWithItsSpeed)
{
    Fixture f;
    f.snowOnEdge(6);
    ASSERT_TRUE(f.view.mouseDown(QPointF(350, 294), 10.0));
    f.view.mouseDragged(QPointF(360, 280), 10.02);
    f.view.mouseDragged(QPointF(380, 260), 10.04);
    f.view.mouseUp(QPointF(400, 240), 10.06);
    EXPECT_FALSE(f.view.snow().held);
    ASSERT_EQ(f.view.snow().thrown().size(), 1u);
    const SnowField::Ball& ball = f.view.snow().thrown().front();
    // (400 - 350, 240 - 294) over 0.06 s.
    EXPECT_NEAR(ball.v.x, 50 / 0.06, 1);
    EXPECT_NEAR(ball.v.y, -54 / 0.06, 1);

    // Without a ball, drags and releases do nothing.
    Fixture g;
    g.view.mouseDragged(QPointF(10, 10), 1);
    g.view.mouseUp(QPointF(10, 10), 1.1);
    EXPECT_TRUE(g.view.snow().thrown().empty());
}

TEST(FrostView, FrameRateAndPause)
{
    Fixture f;
    f.view.setPreferredFramesPerSecond(60);
    EXPECT_EQ(f.view.preferredFramesPerSecond(), 60);
    f.view.setPreferredFramesPerSecond(0);
    EXPECT_EQ(f.view.preferredFramesPerSecond(), 1);
    f.view.setPaused(true);
    EXPECT_TRUE(f.view.isPaused());
    f.view.setPaused(false);
    EXPECT_FALSE(f.view.isPaused());
    // Without a window there is nothing to draw into.
    f.view.draw();
    EXPECT_EQ(f.view.framesDrawn(), 0);
    EXPECT_EQ(f.view.lastDraw(), 50);
}

TEST(FrostView, FlickerAndShaderClock)
{
    EXPECT_FLOAT_EQ(FrostView::flicker(3.7f, true), 0.88f);
    for (float t : { 0.0f, 0.5f, 2.25f, 100.0f }) {
        const float expected = 0.88f + 0.07f * std::sin(7.3f * t) + 0.05f * std::sin(13.1f * t + 1.3f);
        EXPECT_FLOAT_EQ(FrostView::flicker(t, false), expected) << t;
        EXPECT_GE(FrostView::flicker(t, false), 0.76f);
        EXPECT_LE(FrostView::flicker(t, false), 1.0f);
    }
    EXPECT_FLOAT_EQ(FrostView::shaderTime(12.5), 12.5f);
    EXPECT_FLOAT_EQ(FrostView::shaderTime(3600 + 12.5), 12.5f);
    // Three days in, the clock still resolves a 60th of a second.
    const double days = 3 * 86400 + 1800.25;
    EXPECT_NEAR(FrostView::shaderTime(days + 1.0 / 60) - FrostView::shaderTime(days), 1.0 / 60, 1e-4);
    EXPECT_EQ(FrostView::shaderTime(-1), 0.0f);
}

TEST(FrostView, WhenTheFrostLayerIsComposedAgain)
{
    FrostUniforms kept;
    kept.level = 1.2f;
    kept.glow = 0;
    kept.glowPos = { -9999, -9999 };
    kept.flicker = 0.88f;
    kept.style = 1;   // mist: nothing moves by itself
    const auto with = [&](auto change) {
        FrostUniforms next = kept;
        change(next);
        return next;
    };
    struct Case {
        const char* what;
        FrostUniforms next;
        double since;
        bool wipes;
        bool stale;
    };
    const Case cases[] = {
        { "nothing changed", kept, 5, false, false },
        { "wiped", kept, 0, true, true },
        { "the style changed", with([](auto& n) { n.style = 0; }), 0, false, true },
        { "the fire moved", with([](auto& n) { n.glowPos = { 10, 10 }; }), 0, false, true },
        { "the fire came", with([](auto& n) { n.glow = 0.5f; }), 0, false, true },
        { "the cold went", with([](auto& n) { n.level = 0.001f; }), 0, false, true },
        { "the level crept, soon after", with([](auto& n) { n.level = 1.21f; }), 0.2, false, false },
        { "the level crept, a while after", with([](auto& n) { n.level = 1.21f; }), 0.25, false, true },
        { "only the time moved (mist)", with([](auto& n) { n.time = 9; }), 1, false, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrostView::layerStale(kept, c.next, c.since, c.wipes), c.stale) << c.what;

    // Ice: its glints twinkle, so the layer is refreshed every quarter second.
    FrostUniforms ice = kept;
    ice.style = 0;
    EXPECT_FALSE(FrostView::layerStale(ice, ice, 0.2, false));
    EXPECT_TRUE(FrostView::layerStale(ice, ice, 0.25, false));
    // A flickering fire: every eighth of a second.
    FrostUniforms lit = kept;
    lit.glow = 0.8f;
    FrostUniforms flick = lit;
    flick.flicker = 0.93f;
    EXPECT_FALSE(FrostView::layerStale(lit, flick, 0.1, false));
    EXPECT_TRUE(FrostView::layerStale(lit, flick, 0.125, false));
    // A steady one does not move.
    EXPECT_FALSE(FrostView::layerStale(lit, lit, 3, false));
}
