// Snow behind a window pane and twinkling stars, shared by the pixel scenes.

#include "KitTestSupport.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPixel.h"

#include <cmath>

namespace {

using WindowSnowTest = KitTest;
using TwinkleStarsTest = KitTest;

// The expected numbers in the tests below come from these fields: 165 is x1 - x0, 90 is the height
// of start from -6 to 84, 7 is the width of speed and 0.45 that of alpha. Changing a field here
// means changing those literals too.
WindowSnow pane()
{
    WindowSnow w;
    w.x0 = 40;
    w.x1 = 205;
    w.start = {-6, 84};
    w.enter = {-6, -12};
    w.bottom = 84;
    w.speed = {5, 12};
    w.bigChance = 0.12f;
    w.alpha = {0.55f, 1};
    w.swayRate = 1.3f;
    w.drift = 2;
    w.col = rgb(240, 246, 255);
    return w;
}

} // namespace

TEST_F(WindowSnowTest, MakesWithSixDrawsInOrder)
{
    const WindowSnow w = pane();
    for (bool initial : {true, false}) {
        // The state is saved so that the same six numbers can be drawn again after the reset. The
        // expectations then consume them in the order make must use: x, y, v, ph, big, al.
        // Swapping two draws in make would fail even though the count stayed at six.
        const std::uint64_t from = Rnd::state();
        const WindowSnow::F f = w.make(initial);
        EXPECT_EQ(drawsBetween(from, Rnd::state()), 6);
        Rnd::reset(from);
        EXPECT_FLOAT_EQ(f.x, 40 + 165 * Rnd::unit());
        const float u = Rnd::unit();
        EXPECT_FLOAT_EQ(f.y, initial ? -6 + 90 * u : -6 - 6 * u);
        EXPECT_FLOAT_EQ(f.v, 5 + 7 * Rnd::unit());
        EXPECT_FLOAT_EQ(f.ph, 6 * Rnd::unit());
        EXPECT_EQ(f.big, Rnd::unit() < 0.12f);
        EXPECT_FLOAT_EQ(f.al, 0.55f + 0.45f * Rnd::unit());
    }
}

TEST_F(WindowSnowTest, FallsSwaysAndDriftsThenComesBackAboveOnlyBelowTheBottom)
{
    const WindowSnow w = pane();
    Sketch sk;
    WindowSnow::F f{100, 50, 10, 0.5f, false, 0.8f};
    const float t = 2;
    // y moves by 10 * 0.1 to 51. The sideways speed is 3 * sin(3.1) + 2, about 2.12, so x ends
    // near 100.21 and is drawn from column 100, with its centre at 100.5.
    w.step(sk, f, 0.1f, t);
    EXPECT_FLOAT_EQ(f.y, 51);
    EXPECT_FLOAT_EQ(f.x, 100 + (3 * std::sin(0.5f + 1.3f * t) + 2) * 0.1f);
    ASSERT_EQ(sk.prims.size(), 1u);
    // One pixel with its top-left corner on the rounded position.
    EXPECT_FLOAT_EQ(sk.prims[0].geo.x, std::round(f.x) + 0.5f);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.y, 51.5f);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 0.5f);
    EXPECT_FLOAT_EQ(sk.prims[0].color.w, 0.8f);

    // Far to the side it keeps falling; exactly on the bottom it stays.
    WindowSnow::F side{400, 83.9f, 1, 0, true, 1};
    const DrawCounter draws;
    // 83.9 + 1 * 0.1 lands on 84, which is not yet below the bottom, so no new flake is drawn from
    // the stream. An x of 400 is far beyond x1, which shows that the sides are not tested.
    w.step(sk, side, 0.1f, 0);
    EXPECT_FLOAT_EQ(side.y, 84);
    EXPECT_EQ(draws(), 0);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 1);  // big: a 2 x 2 block
    EXPECT_FLOAT_EQ(sk.prims[1].geo.x, std::round(side.x) + 1);

    // This step passes 84, so the flake is made anew with make's six draws, and y comes from
    // enter, above the pane, not from start.
    w.step(sk, side, 0.1f, 0);
    EXPECT_EQ(draws(), 6);
    EXPECT_LE(side.y, -6);
    EXPECT_GE(side.y, -12);
    EXPECT_GE(side.x, 40);
    EXPECT_LE(side.x, 205);
    EXPECT_EQ(sk.mask, 0);
}

TEST_F(TwinkleStarsTest, FlareOnlyNearThePeaks)
{
    struct Case {
        float sine;   // sin(sp t + ph)
        bool drawn;
    };
    // c = max(0, sine) cubed must be above 0.05.
    for (Case c : {Case{-1, false}, Case{0, false}, Case{0.3f, false}, Case{0.36f, false}, Case{0.37f, true},
                   Case{0.8f, true}, Case{1, true}}) {
        // The limit lies between the two middle cases: 0.36 cubed is 0.0467 and 0.37 cubed is
        // 0.0507.
        SCOPED_TRACE(c.sine);
        Sketch sk;
        Twinkle s;
        s.x = 113.7f;
        s.y = 11;
        // With no speed the time of 5 has no effect, and the phase alone gives the sine wanted.
        s.sp = 0;
        s.ph = std::asin(c.sine);
        twinkleStars(sk, {s}, 5, {0.5f, 0.5f}, rgb(200, 240, 255));
        if (!c.drawn) {
            EXPECT_TRUE(sk.prims.empty());
            continue;
        }
        ASSERT_EQ(sk.prims.size(), 2u);
        const float v = std::sin(s.ph);
        const float k = v * v * v;
        // The first primitive sits on the rounded star, 114 + 0.5, while the glow keeps the
        // fraction, 113.7 + 0.5.
        EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 114.5f);
        EXPECT_FLOAT_EQ(sk.prims[0].geo.y, 11.5f);
        EXPECT_FLOAT_EQ(sk.prims[0].color.x, 1);
        EXPECT_NEAR(sk.prims[0].color.w, 0.7f * k, 1e-6);
        EXPECT_EQ(static_cast<int>(sk.prims[1].rot.z), LofiPrim::glow);
        EXPECT_FLOAT_EQ(sk.prims[1].geo.x, 114.2f);
        EXPECT_FLOAT_EQ(sk.prims[1].geo.y, 11.5f);
        EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 3);
        EXPECT_NEAR(sk.prims[1].color.w, 0.25f * k, 1e-6);
        EXPECT_FLOAT_EQ(sk.prims[1].color.y, 240.0f / 255);
    }
}
