// The midnight library: rain and drops on the window glass, the lightning's flash, the
// banker's lamps, the clock's second hand on the wall clock, motes and steam.

#include "SceneFrames.h"

#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "scenes/LibraryScene.h"

#include <algorithm>

using namespace sceneframes;

namespace {

using LibraryTest = KitTest;

constexpr double minuteStart = 1699999980.0;  // a whole minute of the wall clock

} // namespace

namespace {
struct FlashCase {
    float e;
    float f;
};
} // namespace

TEST(LibraryFlash, AStrokeADipASecondStrokeThenAFade)
{
    const FlashCase cases[] = {
        {0.0f, 1},      {0.0417f, 1}, {0.079f, 1},  {0.08f, 0.15f}, {0.1f, 0.15f}, {0.159f, 0.15f},
        {0.16f, 0.75f}, {0.2f, 0.75f}, {0.259f, 0.75f}, {0.26f, 0.5f}, {0.5f, 0.284f}, {0.8f, 0.014f},
        {0.82f, 0},     {0.9f, 0},     {2.0f, 0},
    };
    for (const FlashCase& c : cases)
        EXPECT_NEAR(LibraryScene::flash(c.e), c.f, 1e-4f) << c.e;
}

TEST_F(LibraryTest, AFlashLightsTheWindowsAndFaintlyTheRoomThenStops)
{
    LibraryScene library;
    EXPECT_GE(library.bolt.next, 8);
    EXPECT_LT(library.bolt.next, 20);
    library.bolt.next = 0.01f;
    Runner run(library);
    const LofiOn on = effects({"lightning"});

    // The first frame: e = dt, the first stroke at full strength.
    DrawCounter draws;
    Frame* f = &run.step(on);
    EXPECT_EQ(draws(), 1);
    EXPECT_GE(library.bolt.next, 18);
    EXPECT_LT(library.bolt.next, 40);
    EXPECT_FLOAT_EQ(library.bolt.left, 0.9f - run.dt);
    ASSERT_EQ(f->a.prims.size(), 2u);
    const LofiPrim& windows = f->a.prims[0];
    const LofiPrim& room = f->a.prims[1];
    EXPECT_EQ(maskOf(windows), 1);
    EXPECT_FLOAT_EQ(windows.color.w, 0.45f);
    EXPECT_TRUE(sameColour(windows, rgb(205, 215, 255)));
    EXPECT_EQ(maskOf(room), 0);
    EXPECT_FLOAT_EQ(room.color.w, 0.035f);
    EXPECT_TRUE(sameColour(room, rgb(190, 200, 255)));
    for (const LofiPrim* p : {&windows, &room}) {
        EXPECT_FLOAT_EQ(p->geo.x, 720);
        EXPECT_FLOAT_EQ(p->geo.y, 450);
        EXPECT_FLOAT_EQ(p->geo.z, 720);
        EXPECT_FLOAT_EQ(p->geo.w, 450);
    }
    EXPECT_EQ(f->a.mask, 0);

    // Each later frame follows the envelope at e = 0.9 - left, until the flash's last frame,
    // which is dark.
    int frames = 1;
    while (library.bolt.left > 0 && frames < 40) {
        f = &run.step(on);
        ++frames;
        const float e = 0.9f - library.bolt.left;
        const float level = LibraryScene::flash(e);
        if (0.45f * level > 0.001f) {
            ASSERT_FALSE(f->a.prims.empty()) << e;
            EXPECT_NEAR(f->a.prims[0].color.w, 0.45f * level, 1e-5f) << e;
        } else {
            EXPECT_TRUE(f->a.prims.empty()) << e;
        }
    }
    EXPECT_TRUE(f->a.prims.empty());
    EXPECT_NEAR(frames, 22, 1);  // 0.9 s at 24 frames a second
    // No flash now: nothing drawn and the mask left as it was.
    for (int i = 0; i < 24; ++i) {
        run.last.n.reset();
        run.last.a.reset();
        run.last.a.mask = 3;
        library.frame(run.last.n, run.last.a, 1440, 900, run.t, run.dt, on);
        EXPECT_TRUE(run.last.a.prims.empty());
        EXPECT_EQ(run.last.a.mask, 3);
    }
}

TEST_F(LibraryTest, TheFlashesKeepTheirRhythmOnlyWhileLightningIsOn)
{
    LibraryScene library;
    const float first = library.bolt.next;
    Runner run(library);
    // Forty seconds with lightning off: the timer stands.
    run.run(24 * 40, effects({"lamps"}));
    EXPECT_EQ(library.bolt.next, first);
    // On: the first flash comes when the first timer runs out.
    int frame = 0;
    while (library.bolt.left <= 0 && frame < 24 * 25) {
        run.step(effects({"lightning"}));
        ++frame;
    }
    EXPECT_NEAR(static_cast<float>(frame) / 24, first, 1.0f / 24 + 1e-3f);
}

TEST_F(LibraryTest, LampsDrawThreeNumbersEveryFrameEvenWhenNothingShows)
{
    LibraryScene library;
    Runner run(library);
    for (const float W : {1440.0f, 0.0f}) {
        run.W = W;
        run.H = W > 0 ? 900.0f : 0.0f;
        DrawCounter draws;
        const Frame& f = run.step(effects({"lamps"}));
        EXPECT_EQ(draws(), 3) << W;
        EXPECT_EQ(f.a.prims.size(), W > 0 ? 6u : 0u);
    }
    run.W = 1440;
    run.H = 900;
    const Frame& f = run.step(effects({"lamps"}));
    const auto& lamps = LibraryScene::lamps();
    for (std::size_t i = 0; i < 3; ++i) {
        const LofiPrim& light = f.a.prims[2 * i];
        const LofiPrim& shade = f.a.prims[2 * i + 1];
        EXPECT_NEAR(light.geo.x, lamps[i][0] * 1440, 1e-3f);
        EXPECT_NEAR(light.geo.y, lamps[i][1] * 900, 1e-3f);
        EXPECT_NEAR(light.geo.z, lamps[i][2] * 1440, 1e-3f);
        EXPECT_NEAR(shade.geo.y, lamps[i][3] * 900, 1e-3f);
        EXPECT_NEAR(shade.geo.z, 0.28f * lamps[i][2] * 1440, 1e-3f);
        EXPECT_TRUE(sameColour(shade, rgb(170, 255, 120)));
        // The flicker: 0.84 + 0.1 sin(2 i + 0.7 t) + up to 0.02.
        const float f0 = 0.84f + 0.1f * std::sin(2 * static_cast<float>(i) + 0.7f * (run.t - run.dt));
        EXPECT_GE(light.color.w, 0.075f * f0 - 1e-6f);
        EXPECT_LT(light.color.w, 0.075f * (f0 + 0.02f) + 1e-6f);
        EXPECT_NEAR(shade.color.w / light.color.w, 0.05f / 0.075f, 1e-4f);
    }
}

namespace {
struct ClockCase {
    double second;  // within the minute
    float tick;
};
} // namespace

TEST_F(LibraryTest, TheSecondHandFollowsTheWallClock)
{
    ManualClock clock;
    LofiClock::use(&clock);
    const ClockCase cases[] = {{0, 0}, {12.05, 12.4f}, {12.125, 13}, {12.9, 13}, {45, 45}, {59.9, 60}};
    for (const ClockCase& c : cases) {
        clock.set(minuteStart + c.second);
        LibraryScene library;
        Sketch n, a;
        const float W = 1920, H = 1080, s = W / 1440;
        library.frame(n, a, W, H, 1, 1.0f / 24, effects({"clock"}));
        ASSERT_EQ(n.prims.size(), 2u);
        EXPECT_TRUE(a.prims.empty());
        const LofiPrim& hand = n.prims[0];
        const LofiPrim& hub = n.prims[1];
        const float angle = c.tick * 2 * kPi / 60 - kPi / 2;
        const Vec2 centre{0.5078f * W, 0.1044f * H};
        const float L = 0.026f * W;
        const Ends ends = lineEnds(hand);
        EXPECT_NEAR(ends.head.x, centre.x + L * std::cos(angle), 0.02f) << c.second;
        EXPECT_NEAR(ends.head.y, centre.y + L * std::sin(angle), 0.02f) << c.second;
        EXPECT_NEAR(ends.tail.x, centre.x - 0.22f * L * std::cos(angle), 0.02f) << c.second;
        EXPECT_NEAR(ends.tail.y, centre.y - 0.22f * L * std::sin(angle), 0.02f) << c.second;
        EXPECT_NEAR(hand.par.x, 0.7f * s, 1e-5f);  // 1.4 s wide
        EXPECT_FLOAT_EQ(hand.color.w, 0.95f);
        EXPECT_TRUE(sameColour(hand, rgb(170, 40, 35)));
        EXPECT_EQ(maskOf(hand), 0);
        EXPECT_EQ(kindOf(hub), LofiPrim::ellipse);
        EXPECT_FLOAT_EQ(hub.geo.x, centre.x);
        EXPECT_FLOAT_EQ(hub.geo.z, 1.8f * s);
        EXPECT_EQ(hub.par.x, 0);
        EXPECT_FLOAT_EQ(hub.color.w, 1);
    }
    LofiClock::use(nullptr);
}

TEST_F(LibraryTest, RainAndDropsStayOnTheWindowGlass)
{
    for (const auto& [W, H, count] : {std::tuple{1440.0f, 900.0f, 110u}, {2880.0f, 1800.0f, 220u}}) {
        LibraryScene library;
        Runner run(library);
        run.W = W;
        run.H = H;
        const Frame& f = run.run(48, effects({"rain", "drops"}));
        EXPECT_EQ(library.rain.st.size(), count) << W;
        for (const LofiPrim& p : f.n.prims)
            EXPECT_EQ(maskOf(p), 1);
        EXPECT_EQ(f.n.mask, 0);
        // Rain in the box round both windows: drops start a little left of it and drift right
        // for the second at most that they take to fall through it.
        for (const RainSm::D& d : library.rain.st) {
            EXPECT_GE(d.x, 0.05f * W);
            EXPECT_LT(d.x, 0.42f * W + 0.06f * 1350 * H / 900 * 2);
        }
        // Drops begin on one of the sixteen panes, about one every 0.08 s.
        ASSERT_FALSE(library.drops.p.empty());
        EXPECT_NEAR(static_cast<float>(library.drops.p.size()), 2.0f / 0.08f, 1);
        for (const DropsSm::D& d : library.drops.p) {
            const float x = d.x / W;
            const bool onPane = std::any_of(LibraryScene::panes().begin(), LibraryScene::panes().end(), [&](const auto& q) {
                return x >= q[0] && x <= q[2];
            });
            EXPECT_TRUE(onPane) << x;
            if (!d.run) {  // a runner may have slid below its pane
                EXPECT_TRUE(std::any_of(LibraryScene::panes().begin(), LibraryScene::panes().end(), [&](const auto& q) {
                    return x >= q[0] && x <= q[2] && d.y / H >= q[1] && d.y / H <= q[3];
                }));
            }
        }
    }
}

TEST_F(LibraryTest, DropsOffStandStillAndNothingIsDrawnOnThePanes)
{
    LibraryScene library;
    Runner run(library);
    run.run(24, effects({"drops"}));
    const float timer = library.drops.t;
    const auto held = library.drops.p;
    ASSERT_FALSE(held.empty());
    const Frame& f = run.run(24, effects({"rain", "lamps", "steam"}));
    EXPECT_EQ(library.drops.t, timer);
    ASSERT_EQ(library.drops.p.size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(library.drops.p[i].y, held[i].y);
        EXPECT_EQ(library.drops.p[i].t, held[i].t);
    }
    EXPECT_TRUE(ofColour(f.n, LofiPrim::ellipse, rgb(205, 220, 248)).empty());
}

TEST_F(LibraryTest, SteamRisesFromTheMugAndMotesDriftInTheLamplight)
{
    LibraryScene library;
    Runner run(library);
    const Frame& f = run.run(24, effects({"steam", "motes"}));
    ASSERT_FALSE(library.steam.p.empty());
    for (const SteamSm::P& p : library.steam.p) {
        EXPECT_NEAR(p.x, 0.75f * 1440, 4.0f);
        EXPECT_FLOAT_EQ(p.y, 0.765f * 900);
    }
    EXPECT_FALSE(ofKind(f.n, LofiPrim::sprite).empty());
    EXPECT_EQ(library.motes.st.size(), 40u);
    for (const Motes::M& m : library.motes.st)
        EXPECT_GE(m.y, 0.45f - 0.05f);
    EXPECT_FALSE(ofColour(f.a, LofiPrim::ellipse, rgb(255, 215, 150)).empty());
}
