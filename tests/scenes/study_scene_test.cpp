// The study: the cars' path and fade, one car a frame at most, cars frozen while hidden, the
// curtains' strips, the rain's count, the city's lights and a painting with no width.
#include "SceneTestSupport.h"

#include "lofi/LofiData.h"
#include "scenes/StudyScene.h"

#include <cmath>

using namespace scenetest;

namespace {

const LofiOn carsOn = onOf({"cars"});

void frame(StudyScene& s, Runner& r, float dt, const LofiOn& on)
{
    r.n.reset();
    r.a.reset();
    s.frame(r.n, r.a, r.W, r.H, r.t, dt, on);
}

} // namespace

TEST_F(SceneTest, StudyMakingDrawsTheFirstCarThenChoosesTheLitWindows)
{
    const std::uint64_t start = Rnd::state();
    StudyScene s;
    const int made = drawsBetween(start, Rnd::state());

    // Replay: the car's countdown, one choice per skyline light, then phase and speed per lit one.
    ASSERT_TRUE(Rnd::reset(start));
    const float carT = Rnd::range(0.5f, 2.0f);
    std::vector<Vec3> kept;
    for (const Vec3& p : LofiData::studyLights())
        if (Rnd::unit() < 0.3f)
            kept.push_back(p);
    EXPECT_EQ(s.carT, carT);
    ASSERT_EQ(s.twinkles.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(s.twinkles[i].x, kept[i].x);
        EXPECT_EQ(s.twinkles[i].y, kept[i].y);
        EXPECT_EQ(s.twinkles[i].ph, Rnd::range(0, 6));
        EXPECT_EQ(s.twinkles[i].sp, Rnd::range(0.3f, 1.2f));
    }
    EXPECT_EQ(made, 1 + int(LofiData::studyLights().size()) + 2 * int(kept.size()));

    // The red lights are the skyline's first and third, its highest.
    ASSERT_EQ(s.red.size(), 2u);
    EXPECT_EQ(s.red[0].x, LofiData::studyLights()[0].x);
    EXPECT_EQ(s.red[0].y, LofiData::studyLights()[0].y);
    EXPECT_EQ(s.red[1].x, LofiData::studyLights()[2].x);
    EXPECT_EQ(s.red[1].y, LofiData::studyLights()[2].y);
    EXPECT_TRUE(s.cars.empty());
}

TEST_F(SceneTest, StudyCarsFadeInAndOutAlongTheirStreet)
{
    struct Case {
        bool toward;
        float p;
        float x, y, size, fade;
    };
    const float p01 = std::pow(0.1f, 1.6f), e01 = std::pow(0.9f, 0.7f);
    const Case cases[] = {
        {true, 0, 0.692f, 0.505f, 1.5f, 0},
        {false, 0, 0.66f, 0.62f, 8.5f, 0},
        {true, 1, 0.612f, 0.665f, 8.5f, 0},
        {false, 1, 0.70f, 0.505f, 1.5f, 0},
        {true, 0.1f, 0.692f - 0.08f * p01, 0.505f + 0.16f * p01, 1.5f + 7 * p01, 0.5f},
        {false, 0.1f, 0.66f + 0.04f * (1 - e01), 0.62f - 0.115f * (1 - e01), 1.5f + 7 * e01, 0.5f},
        {true, 0.2f, NAN, NAN, NAN, 1},
        {false, 0.5f, NAN, NAN, NAN, 1},
        {true, 0.8f, NAN, NAN, NAN, 1},
        {false, 0.9f, NAN, NAN, NAN, 0.5f},
        {true, 0.95f, NAN, NAN, NAN, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.toward) + " " + std::to_string(c.p));
        const StudyScene::CarLook k = StudyScene::look({c.toward, c.p * 8, 8});
        EXPECT_NEAR(k.fade, c.fade, 1e-5f);
        if (!std::isnan(c.x)) {
            EXPECT_NEAR(k.at.x, c.x, 1e-6f);
            EXPECT_NEAR(k.at.y, c.y, 1e-6f);
            EXPECT_NEAR(k.size, c.size, 1e-5f);
        }
        EXPECT_EQ(k.col, c.toward ? rgb(255, 245, 220) : rgb(255, 60, 50));
    }
}

TEST_F(SceneTest, StudyCarLightsAndTheirReflections)
{
    StudyScene s;
    Runner r{s, 1440, 900};
    s.carT = 100;
    s.cars = {{true, 4, 8}};
    frame(s, r, 0, carsOn);
    const float W = 1440, H = 900, sc = 1;
    const StudyScene::CarLook k = StudyScene::look(s.cars[0]);
    const float sz = k.size * sc;
    // Per light, left then right: a glow, then its streak on the wet road; all under mask 1.
    ASSERT_EQ(r.a.prims.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        const float lx = k.at.x * W + (i == 0 ? -1 : 1) * sz, ly = k.at.y * H;
        const LofiPrim& g = r.a.prims[2 * i];
        const LofiPrim& streak = r.a.prims[2 * i + 1];
        EXPECT_EQ(kindOf(g), LofiPrim::glow);
        EXPECT_FLOAT_EQ(g.geo.x, lx);
        EXPECT_FLOAT_EQ(g.geo.y, ly);
        EXPECT_FLOAT_EQ(g.geo.z, 1.4f * sz);
        EXPECT_FLOAT_EQ(g.color.w, 0.9f);
        EXPECT_EQ(kindOf(streak), LofiPrim::rect);
        EXPECT_FLOAT_EQ(streak.geo.x, lx);
        EXPECT_FLOAT_EQ(streak.geo.y, ly + 3.5f * sz);
        EXPECT_FLOAT_EQ(streak.geo.z, 0.6f * sc);
        EXPECT_FLOAT_EQ(streak.geo.w, 2.5f * sz);
        EXPECT_FLOAT_EQ(streak.color.w, 0.13f);
        EXPECT_EQ(maskOf(g), 1);
        EXPECT_EQ(maskOf(streak), 1);
    }
    EXPECT_EQ(r.a.mask, 0);
}

TEST_F(SceneTest, StudyStartsOneCarAFrameAtMostAndRemovesItWhenItsTripEnds)
{
    StudyScene s;
    Runner r{s};
    s.carT = -100;
    const std::uint64_t start = Rnd::state();
    frame(s, r, 0.05f, carsOn);
    ASSERT_EQ(s.cars.size(), 1u);
    EXPECT_EQ(drawsBetween(start, Rnd::state()), 3);
    // The next countdown, the direction, then the trip's length.
    ASSERT_TRUE(Rnd::reset(start));
    EXPECT_EQ(s.carT, Rnd::range(2.5f, 6.5f));
    const bool first = Rnd::unit() < 0.55f;
    EXPECT_EQ(s.cars[0].toward, first);
    EXPECT_EQ(s.cars[0].life, (first ? 6 : 7) + 3 * Rnd::unit());

    // Many cars, one per frame: lives 6-9 s toward the viewer, 7-10 s away, about 55% toward.
    s.cars.clear();
    int toward = 0;
    for (int i = 0; i < 400; ++i) {
        s.carT = -0.001f;
        frame(s, r, 0, carsOn);
    }
    ASSERT_EQ(s.cars.size(), 400u);
    for (const StudyScene::Car& c : s.cars) {
        toward += c.toward;
        EXPECT_GE(c.life, c.toward ? 6.0f : 7.0f);
        EXPECT_LE(c.life, c.toward ? 9.0f : 10.0f);
    }
    EXPECT_NEAR(toward / 400.0, 0.55, 0.08);

    // A car whose age reaches its life in this frame is gone before anything is drawn.
    s.cars = {{true, 5.95f, 6}, {false, 1, 8}};
    s.carT = 100;
    frame(s, r, 0.05f, carsOn);
    ASSERT_EQ(s.cars.size(), 1u);
    EXPECT_FALSE(s.cars[0].toward);
    EXPECT_EQ(r.a.prims.size(), 4u);
}

TEST_F(SceneTest, StudyCarsStandStillWhileHiddenAndGoOnAfterwards)
{
    StudyScene s;
    Runner r{s};
    r.run(60, allOf("study"));
    ASSERT_FALSE(s.cars.empty());
    const auto cars = s.cars;
    const float carT = s.carT;
    LofiOn others = allOf("study");
    others.ids.remove("cars");
    r.run(100, others);
    EXPECT_EQ(s.carT, carT);
    ASSERT_EQ(s.cars.size(), cars.size());
    for (std::size_t i = 0; i < cars.size(); ++i)
        EXPECT_EQ(s.cars[i].t, cars[i].t);
    for (const LofiPrim& p : r.a.prims)
        EXPECT_NE(maskOf(p), 1);  // no car light while hidden
    r.run(1, allOf("study"));
    EXPECT_FLOAT_EQ(s.cars[0].t, cars[0].t + dt24);
}

TEST_F(SceneTest, StudyCurtainStripsFollowTheHeight)
{
    struct Case {
        float H;
        float strip;
    };
    // max(2, round(H / 360)), halves away from zero.
    for (const Case c : {Case{1080, 3}, Case{540, 2}, Case{720, 2}, Case{1440, 4}, Case{2160, 6}, Case{300, 2}}) {
        SCOPED_TRACE(c.H);
        StudyScene s;
        Runner r{s, c.H * 16 / 9, c.H};
        r.t = 7.3f;
        frame(s, r, dt24, onOf({"curtains"}));
        const float W = r.W, sc = W / 1440;
        std::size_t k = 0;
        for (const ARect& cur : s.curtains) {
            const float yTop = std::round(cur.y0 * c.H), yBot = std::round(cur.y1 * c.H);
            const float w = (cur.x1 - cur.x0) * W;
            bool first = true;
            for (float y = yTop; y < yBot; y += c.strip) {
                ASSERT_LT(k, r.n.prims.size());
                const LofiPrim& p = r.n.prims[k++];
                ASSERT_EQ(kindOf(p), LofiPrim::strip);
                ASSERT_FLOAT_EQ(p.geo.w, c.strip / 2);
                ASSERT_FLOAT_EQ(p.geo.y, y + c.strip / 2);
                ASSERT_FLOAT_EQ(p.geo.z, w / 2);
                const float dx = p.par.x;
                ASSERT_FLOAT_EQ(p.geo.x, cur.x0 * W + dx + w / 2);
                ASSERT_EQ(p.par.y, 0);
                ASSERT_LE(std::abs(dx), 3.2f * sc + 1e-4f);
                if (first) {
                    ASSERT_EQ(dx, 0.0f);  // the curtain hangs still at its rail
                }
                first = false;
            }
        }
        EXPECT_EQ(k, r.n.prims.size());
    }
}

TEST_F(SceneTest, StudyRainKeepsItsCountAfterThePaintingShrinks)
{
    StudyScene s;
    Runner r{s, 1440, 810};
    r.run(3, onOf({"rain"}));
    EXPECT_EQ(s.rain.st.size(), 90u);
    r.W = 720;
    r.H = 405;
    r.run(3, onOf({"rain"}));
    EXPECT_EQ(s.rain.st.size(), 90u);  // the count only tops the list up
    for (const LofiPrim& p : r.n.prims)
        EXPECT_EQ(maskOf(p), 1);
    r.W = 2880;
    r.run(1, onOf({"rain"}));
    EXPECT_EQ(s.rain.st.size(), 180u);
}

TEST_F(SceneTest, StudyRedLightsPulseAndDarkTwinklesAreLeftOut)
{
    StudyScene s;
    Runner r{s, 1440, 810};
    // At 2.4 t = pi/2 the first red light is at its peak; the second's sine is sin(1.7 + pi/2).
    r.t = 3.14159265f / 4.8f;
    frame(s, r, 0, onOf({"city"}));
    int reds = 0;
    for (const LofiPrim& p : r.a.prims) {
        if (p.color.y != 60 / 255.0f)
            continue;
        ++reds;
        EXPECT_FLOAT_EQ(p.geo.z, 7);
        if (p.geo.x == 0.7672f * 1440) {
            EXPECT_FLOAT_EQ(p.geo.y, 0.3347f * 810);
            EXPECT_NEAR(p.color.w, 0.7f, 1e-5f);
        }
    }
    const float second = std::sin(1.7f + 3.14159265f / 2);
    EXPECT_EQ(reds, second > 0 ? 2 : 1);
    // Every twinkle shown has a positive sine.
    const int twinkles = int(r.a.prims.size()) - reds;
    int positive = 0;
    for (const Twinkle& tw : s.twinkles)
        positive += 0.3f * std::pow(std::max(0.0f, std::sin(tw.sp * r.t + tw.ph)), 2.0f) > 0.001f;
    EXPECT_EQ(twinkles, positive);

    // Half a period later the first red light is dark and not drawn at all.
    r.t += 3.14159265f / 2.4f;
    frame(s, r, 0, onOf({"city"}));
    for (const LofiPrim& p : r.a.prims)
        EXPECT_NE(p.geo.x, 0.7672f * 1440);
}

TEST_F(SceneTest, StudyWithoutWidthDrawsNothingButKeepsTime)
{
    StudyScene s;
    Runner r{s, 0, 810};
    for (int i = 0; i < 120; ++i) {
        r.run(1, allOf("study"));
        EXPECT_TRUE(r.n.prims.empty());
        EXPECT_TRUE(r.a.prims.empty());
    }
    EXPECT_FALSE(s.cars.empty());
    EXPECT_TRUE(s.rain.st.empty());
}

TEST_F(SceneTest, StudyLampScreenAndSteamSitOnTheirFeatures)
{
    StudyScene s;
    Runner r{s, 1440, 810};
    r.t = 2;
    frame(s, r, 0.05f, onOf({"lamp", "screen", "steam"}));
    ASSERT_EQ(r.a.prims.size(), 2u);
    EXPECT_FLOAT_EQ(r.a.prims[0].geo.x, 0.355f * 1440);
    EXPECT_FLOAT_EQ(r.a.prims[0].geo.y, 0.596f * 810);
    EXPECT_FLOAT_EQ(r.a.prims[0].geo.z, 0.1f * 1440);
    EXPECT_FLOAT_EQ(r.a.prims[0].color.w, 0.06f + 0.012f * std::sin(0.9f * 2));
    EXPECT_FLOAT_EQ(r.a.prims[1].geo.x, 0.64f * 1440);
    EXPECT_FLOAT_EQ(r.a.prims[1].geo.y, 0.76f * 810);
    EXPECT_FLOAT_EQ(r.a.prims[1].geo.z, 0.07f * 1440);
    EXPECT_FLOAT_EQ(r.a.prims[1].color.w, 0.035f + 0.012f * std::sin(6.0f * 2) * std::sin(1.7f * 2));
    ASSERT_EQ(s.steam.p.size(), 1u);
    EXPECT_NEAR(s.steam.p[0].x, 0.855f * 1440, 4.0f);
    EXPECT_FLOAT_EQ(s.steam.p[0].y, 0.83f * 810);
}

TEST_F(SceneTest, StudyRainFallsInEveryPane)
{
    StudyScene s;
    Runner r{s, 1440, 810};
    r.run(1, onOf({"rain"}));
    ASSERT_EQ(s.rain.st.size(), 90u);
    // The drops are made over the whole window, so each of the three panes gets its share.
    const float panes[][2] = {{0.432f, 0.5663f}, {0.5703f, 0.7852f}, {0.7892f, 0.876f}};
    for (const auto& pane : panes) {
        int in = 0;
        for (const RainSm::D& d : s.rain.st)
            in += d.x >= pane[0] * r.W && d.x < pane[1] * r.W;
        EXPECT_GE(in, 8) << pane[0];
    }
    for (const LofiPrim& p : r.n.prims)
        EXPECT_EQ(maskOf(p), 1);
}
