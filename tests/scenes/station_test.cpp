// The station's script: its making, the departure board's timing and draws, the stove's
// flag and draws, the clock, and the drops kept to the panes.
#include "scenes/StationScene.h"

#include "PixelSceneTestSupport.h"
#include "platform/Clock.h"

#include <cstring>

using namespace scenetest;

namespace {

using Station = KitTest;

TEST_F(Station, MakingDrawsTheFirstFlipOnly)
{
    const DrawCounter draws;
    StationScene s;
    EXPECT_EQ(draws(), 1);
    // Replays the stream from its start, so the next unit is the one the scene took: 0.5 would
    // give a first flip after 5 + 3.5 = 8.5 s.
    Rnd::reset();
    EXPECT_FLOAT_EQ(s.flip.next, 5 + 7 * Rnd::unit());
    EXPECT_EQ(s.flip.row, 0);
    EXPECT_EQ(s.flip.t, 0);
    EXPECT_EQ(StationScene::panes().size(), 21u);
}

// Steps one frame at a time through the wait, the flip's first frame, the rest of the flip and the
// idle frame after it, counting draws in each.
TEST_F(Station, TheBoardFlipsARowForNineTenthsOfASecondWithFreshCharactersEachFrame)
{
    StationScene s;
    const float first = s.flip.next;
    Frames f;
    const LofiOn board = onOf({"board"});
    int frames = 0;
    // Idle: nothing drawn, nothing taken from the stream.
    while (true) {
        const DrawCounter draws;
        f.step(s, board);
        ++frames;
        if (s.flip.t > 0) {
            // The flip's first frame: next and row, then a draw per character place.
            EXPECT_EQ(draws(), 2 + 31);
            break;
        }
        ASSERT_EQ(draws(), 0);
        ASSERT_TRUE(f.n.prims.empty());
        // 13 s of frames, one more than the longest first wait of 12 s, so a board that does not
        // flip fails here instead of looping forever.
        ASSERT_LT(frames, 24 * 13);
    }
    EXPECT_NEAR(frames * frameDt, first, frameDt + 1e-4);
    // The new wait may already have lost this frame's step, hence the slack below 9.
    EXPECT_GE(s.flip.next, 9 - frameDt);
    EXPECT_LE(s.flip.next, 20);
    const float y = static_cast<float>(StationScene::boardRows[s.flip.row]);
    ASSERT_FALSE(f.n.prims.empty());
    // The blank comes first so that the characters land on top of it. It covers x from 154 to 217
    // and is 3 pixels high.
    const LofiPrim& blank = f.n.prims[0];
    EXPECT_FLOAT_EQ(blank.geo.x, 185.5f);
    EXPECT_FLOAT_EQ(blank.geo.y, y + 0.5f);
    EXPECT_FLOAT_EQ(blank.geo.z, 31.5f);
    EXPECT_FLOAT_EQ(blank.geo.w, 1.5f);
    for (std::size_t i = 1; i < f.n.prims.size(); ++i) {
        EXPECT_FLOAT_EQ(f.n.prims[i].geo.y, y + 0.5f);
        // Primitives sit on pixel centres; taking off the half gives the column. The odd columns
        // from 155 to 215 are 31 places, one for each draw.
        const float x = f.n.prims[i].geo.x - 0.5f;
        EXPECT_GE(x, 155);
        EXPECT_LE(x, 215);
        EXPECT_EQ(int(x) % 2, 1);
    }

    // It goes on for 0.9 s in all, 31 draws a frame, the pattern changing.
    int flipping = 1;
    std::vector<LofiPrim> previous = f.n.prims;
    bool changed = false;
    while (s.flip.t > 0) {
        const DrawCounter draws;
        f.step(s, board);
        EXPECT_EQ(draws(), 31);
        // The sizes are compared first, so memcmp runs only when both lists have the same length.
        changed = changed || f.n.prims.size() != previous.size() ||
                  std::memcmp(f.n.prims.data(), previous.data(), previous.size() * sizeof(LofiPrim)) != 0;
        previous = f.n.prims;
        ++flipping;
    }
    // 0.9 s at 24 frames a second is 21.6 frames, so the whole count may be one off.
    EXPECT_NEAR(flipping, 0.9f / frameDt, 1);
    EXPECT_TRUE(changed);
    f.step(s, board);
    EXPECT_TRUE(f.n.prims.empty());
}

TEST_F(Station, AFlipInALongFrameEndsInTheNextWithoutDrawing)
{
    StationScene s;
    s.flip.next = 0.01f;
    Frames f;
    // Longer than the whole flip: t goes from 0.9 to about -0.05 within the frame that starts it,
    // yet that frame is still drawn.
    f.step(s, onOf({"board"}), 0.95f);
    EXPECT_LE(s.flip.t, 0);
    EXPECT_FALSE(f.n.prims.empty());  // it drew its one frame
    const DrawCounter draws;
    f.step(s, onOf({"board"}));
    EXPECT_EQ(draws(), 0);
    EXPECT_TRUE(f.n.prims.empty());
}

TEST_F(Station, StoveRaisesFireOnAndDrawsOnceAFrameOnlyWhileOn)
{
    StationScene s;
    Frames f;
    for (int i = 0; i < 48; ++i) {
        const DrawCounter draws;
        f.step(s, onOf({"stove"}));
        EXPECT_EQ(draws(), 1);
        EXPECT_TRUE(s.flags->fireOn);
        ASSERT_EQ(f.a.prims.size(), 2u);
        EXPECT_FLOAT_EQ(f.a.prims[0].geo.x, 247);
        EXPECT_FLOAT_EQ(f.a.prims[1].geo.z, 40);
        // One draw a frame serves both glows, so they flicker together, the wide one at 0.45 of
        // the other's strength.
        EXPECT_NEAR(f.a.prims[1].color.w, 0.45f * f.a.prims[0].color.w, 1e-6);
    }
    const DrawCounter none;
    f.run(s, onOf({"signal", "lamps", "clock"}), 24);
    EXPECT_EQ(none(), 0);
    // The flag has to fall although the stove's own effect is off, so the script must clear it on
    // frames without the stove.
    EXPECT_FALSE(s.flags->fireOn);
}

TEST_F(Station, ClockHandIsNinePixelsPointingUpAtTheMinute)
{
    // This time is a whole number of minutes, which puts the hand straight up.
    ManualClock wall(1'700'000'040.0);
    LofiClock::use(&wall);
    StationScene s;
    Frames f;
    f.step(s, onOf({"clock"}));
    ASSERT_EQ(f.n.prims.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(f.n.prims[std::size_t(i)].geo.x, 98.5f);  // round(97.5) + 0.5
        // round takes halves away from zero, so the column runs from round(22.5) + 0.5 = 23.5 up
        // to round(14.5) + 0.5 = 15.5.
        EXPECT_FLOAT_EQ(f.n.prims[std::size_t(i)].geo.y, std::round(22.5f - float(i)) + 0.5f);
    }
    wall.set(1'700'000'040.0 + 15.5);  // a quarter round: to the right
    f.step(s, onOf({"clock"}));
    // Put back before wall goes out of scope, or the clock would keep a pointer to a dead object.
    LofiClock::use(nullptr);
    EXPECT_GT(f.n.prims[8].geo.x, 105);
}

TEST_F(Station, DropsStayOnThePanesAndOffTheDoor)
{
    StationScene s;
    Frames f;
    for (int i = 0; i < 24 * 20; ++i) {
        f.step(s, onOf({"drops"}));
        for (const LofiPrim& p : f.n.prims)
            ASSERT_EQ(maskOf(p), 2);
    }
    // Without a drop the loop below would check nothing.
    ASSERT_FALSE(s.drops.p.empty());
    for (const auto& d : s.drops.p) {
        EXPECT_GE(d.x, 147);
        bool onPane = false;
        // Only the pane's sides and top are tested, so a drop that has run below y1 still counts.
        for (const ARect& pane : StationScene::panes())
            onPane = onPane || (d.x >= pane.x0 && d.x <= pane.x1 && d.y >= pane.y0);
        EXPECT_TRUE(onPane);
    }
}

} // namespace
