// The all-night store's script: its making (the cars' timer last), the rule that picks the
// tube going out, the tubes' and signs' flags, and the first car.
#include "scenes/StoreScene.h"

#include "PixelSceneTestSupport.h"

using namespace scenetest;

namespace {

using Store = KitTest;

// Making order matters: with the cars' timer drawn last, 14 draws come before the tube's and the
// cars' waits.
TEST_F(Store, MakingTakesSixteenDrawsTheCarsLast)
{
    const DrawCounter draws;
    StoreScene s;
    EXPECT_EQ(draws(), 16);
    Rnd::reset();
    for (int i = 0; i < 14; ++i)
        Rnd::unit();
    // Separate statements fix which draw goes to which timer. The tube waits 6 to 14 s, the cars 2
    // to 6 s.
    const float tube = 6 + 8 * Rnd::unit();
    const float cars = 2 + 4 * Rnd::unit();
    EXPECT_FLOAT_EQ(s.tube.next, tube);
    EXPECT_FLOAT_EQ(s.cars.next, cars);
    EXPECT_EQ(s.which, 0);
    ASSERT_EQ(s.signs.size(), 7u);
    EXPECT_EQ(s.signs[3].x0, 210);
    EXPECT_EQ(s.signs[3].col, rgb(255, 200, 60));
    EXPECT_FLOAT_EQ(s.steam.x, 157);
    EXPECT_FLOAT_EQ(s.steam.every, 0.16f);
}

TEST_F(Store, ALongBurstPicksTheTubeEachFrameWhileMoreThan1Point2SecondsRemain)
{
    StoreScene s;
    // The fields are next, burst, tog and off. A wait of 0.01 runs out within the first frame and
    // starts a burst.
    s.tube = {0.01f, 0, 0, false};
    Frames f;
    const LofiOn tube = onOf({"tube"});
    // Force a long burst: its length is drawn in the first frame, so set it after.
    f.step(s, tube);
    ASSERT_GT(s.tube.burst, 0);
    s.tube.burst = 1.2f + 5 * frameDt;
    int picking = 0;
    while (s.tube.burst > 0) {
        // Taken before the step, since the step changes both; the draws expected below are worked
        // out from these old values.
        const float before = s.tube.burst;
        const float tog = s.tube.tog;
        const DrawCounter draws;
        f.step(s, tube);
        const bool toggled = tog - frameDt <= 0;
        const bool picks = before - frameDt > 1.2f;
        // A toggle and a pick cost one draw each, so a frame takes 0, 1 or 2.
        EXPECT_EQ(draws(), (toggled ? 1 : 0) + (picks ? 1 : 0));
        picking += picks ? 1 : 0;
        EXPECT_GE(s.which, 0);
        EXPECT_LE(s.which, 3);
        EXPECT_TRUE(s.flags->flick);
    }
    EXPECT_GE(picking, 4);
    // After the step 4, 3, 2 and 1 frames remain above 1.2, which makes 4 picks. The fifth frame
    // lands on 1.2 itself, where float rounding decides.
    EXPECT_LE(picking, 5);
}

TEST_F(Store, AShortBurstKeepsTheLastTubeAndOnlyItGoesDark)
{
    StoreScene s;
    s.which = 2;
    // 1 s is under the 1.2 s needed for a pick, so which stays 2, and a wait of 20 s keeps another
    // burst from starting.
    s.tube = {20, 1.0f, 0, false};  // a burst of 1 s under way
    Frames f;
    const LofiOn tube = onOf({"tube"});
    bool sawDark = false, sawLit = false;
    do {
        f.step(s, tube);
        EXPECT_EQ(s.which, 2);
        // Each of the four tubes gives one primitive a frame: a glow in a when lit, a dark box in
        // n when out.
        ASSERT_EQ(f.n.prims.size() + f.a.prims.size(), 4u);
        if (s.tube.off) {
            sawDark = true;
            ASSERT_EQ(f.n.prims.size(), 1u);
            // The third tube (40, 38, size 14): a dark box 0.7 size wide each side, 9 high.
            EXPECT_FLOAT_EQ(f.n.prims[0].geo.x, 40);
            EXPECT_FLOAT_EQ(f.n.prims[0].geo.z, 0.7f * 14);
            EXPECT_FLOAT_EQ(f.n.prims[0].geo.w, 9);
            EXPECT_EQ(maskOf(f.n.prims[0]), 0);
            for (const LofiPrim& g : f.a.prims)
                EXPECT_NE(g.geo.x, 40);
        } else {
            sawLit = true;
            EXPECT_TRUE(f.n.prims.empty());
        }
    } while (s.tube.burst > 0);
    EXPECT_TRUE(sawDark);
    EXPECT_TRUE(sawLit);
}

TEST_F(Store, TubeOffDrawsNoTubeAndKeepsFlickDown)
{
    StoreScene s;
    // A burst under way and a wait nearly over: if the tube's timers ran while it is off, burst
    // would change within the 48 frames.
    s.tube = {0.01f, 1, 0, true};
    // Raised by hand, so the check below shows that the script lowers it and not merely that it
    // leaves it down.
    s.flags->flick = true;
    Frames f;
    f.run(s, onOf({"rain", "drops", "puddles", "neon", "cars", "fridges", "steam", "screen"}), 48);
    EXPECT_FALSE(s.flags->flick);
    EXPECT_EQ(s.tube.burst, 1);
    for (const LofiPrim& p : f.a.prims)
        EXPECT_NE(p.geo.y, 12);  // no tube glow on the ceiling row
    // A rectangle with half height 9 is the dark box of a tube that is out.
    for (const LofiPrim& p : f.n.prims)
        EXPECT_FALSE(kindOf(p) == LofiPrim::rect && p.geo.w == 9);
}

TEST_F(Store, FirstCarComesWithinTwoToSixSecondsFromOutsideTheWindow)
{
    StoreScene s;
    const float first = s.cars.next;
    Frames f;
    int frames = 0;
    // 7 s of frames, one more than the longest wait, so the loop ends even if no car comes.
    while (s.cars.cars.empty() && frames < 24 * 7) {
        f.step(s, onOf({"cars"}));
        ++frames;
    }
    ASSERT_EQ(s.cars.cars.size(), 1u);
    EXPECT_NEAR(frames * frameDt, first, frameDt + 1e-4);
    EXPECT_GE(frames * frameDt, 2);
    EXPECT_LE(frames * frameDt, 6 + frameDt);
    const float x = s.cars.cars[0].x;
    // A car can come from either side, and the slack of 4 covers what it moved in its first frame.
    EXPECT_TRUE(std::abs(x - 123) < 4 || std::abs(x - 334) < 4) << x;
    for (const LofiPrim& p : f.a.prims)
        EXPECT_EQ(maskOf(p), 1);
    // Headlights ride the lane at y = 99.
    EXPECT_FLOAT_EQ(f.a.prims[0].geo.y, 99);
}

TEST_F(Store, LightsGlowWhereThePaintingHasThem)
{
    StoreScene s;
    Frames f;
    const DrawCounter draws;
    // This must be the scene's first frame: the last check relies on t still being 0.
    f.step(s, onOf({"fridges", "screen"}));
    EXPECT_EQ(draws(), 0);
    ASSERT_EQ(f.a.prims.size(), 3u);
    EXPECT_FLOAT_EQ(f.a.prims[0].geo.z, 48);
    EXPECT_FLOAT_EQ(f.a.prims[1].geo.x, 52);
    EXPECT_FLOAT_EQ(f.a.prims[2].geo.x, 186);
    EXPECT_FLOAT_EQ(f.a.prims[2].color.w, 0.05f);  // sin(0) at t = 0
}

} // namespace
