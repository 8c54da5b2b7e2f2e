// The rainy alley: the road's reflection strips and rain rings, the rain, the neon signs
// with the `zap` flag, the lanterns and the drifting mist.

#include "SceneFrames.h"

#include "scenes/StreetScene.h"

#include <algorithm>

using namespace sceneframes;

namespace {

using StreetTest = KitTest;

const LofiOn puddles = effects({"puddles"});
const LofiOn neon = effects({"neon"});

} // namespace

namespace {
struct StripCase {
    float W, H;
    float h;      // row height
    int rows;
    float first;  // top of the first row
};
} // namespace

TEST_F(StreetTest, ReflectionRowsCoverTheRoadsBoxFromItsTop)
{
    const StripCase cases[] = {
        {1440, 900, 2, 171, 558},   // round(0.62 x 900) = 558 up to 900 in rows of 2
        {2560, 1440, 4, 137, 893},  // round(3.6) = 4; 893 ... 1441 > 1440 stops after row 137
        {1000, 562, 2, 107, 348},   // round(1.405) = 1 is less than 2; rows from round(348.44)
        {1440, 2000, 5, 152, 1240}, // round(5) = 5; (2000 - 1240) / 5 = 152
    };
    for (const StripCase& c : cases) {
        StreetScene street;
        Runner run{street};
        run.W = c.W;
        run.H = c.H;
        const Frame& f = run.step(puddles);
        const auto strips = ofKind(f.n, LofiPrim::strip);
        ASSERT_EQ(static_cast<int>(strips.size()), c.rows) << c.W << "x" << c.H;
        const float s = c.W / 1440;
        for (std::size_t i = 0; i < strips.size(); ++i) {
            const LofiPrim& p = strips[i];
            const float top = c.first + c.h * static_cast<float>(i);
            EXPECT_FLOAT_EQ(p.geo.y, top + c.h / 2);
            EXPECT_FLOAT_EQ(p.geo.z, c.W / 2);
            EXPECT_FLOAT_EQ(p.geo.w, c.h / 2);
            EXPECT_EQ(maskOf(p), 1);
            EXPECT_FLOAT_EQ(p.color.w, 0.6f);
            // Shown shifted by its own offset, more towards the viewer.
            const float dx = p.par.x;
            EXPECT_NEAR(p.geo.x, c.W / 2 + dx, 1e-3f);
            EXPECT_EQ(p.par.y, 0);
            const float reach = (0.4f + 2.4f * (top - c.first) / std::max(1.0f, 1 * c.H - c.first)) * s;
            EXPECT_LE(std::fabs(dx), reach + 1e-4f);
        }
        // The last row starts above the box's bottom, the next would not.
        EXPECT_LT(c.first + c.h * static_cast<float>(c.rows - 1), std::round(c.H));
        EXPECT_GE(c.first + c.h * static_cast<float>(c.rows), std::round(c.H));
        EXPECT_EQ(f.n.mask, 0);
        EXPECT_EQ(f.n.alpha, 1);
    }
}

TEST_F(StreetTest, NoStripWithoutWidthButTheRingsGoOn)
{
    StreetScene street;
    Runner run{street};
    run.W = 0;
    const Frame& f = run.run(24, puddles);
    EXPECT_TRUE(ofKind(f.n, LofiPrim::strip).empty());
    EXPECT_FALSE(street.rip.empty());
    EXPECT_TRUE(allFinite(f.n));
}

TEST_F(StreetTest, RainRingsFallOnTheRoadAndWidenAsTheyFade)
{
    StreetScene street;
    Runner run{street};
    std::size_t most = 0, fewest = 1000;
    for (int i = 0; i < 96; ++i) {
        const Frame& f = run.step(puddles);
        if (i >= 24) {
            most = std::max(most, street.rip.size());
            fewest = std::min(fewest, street.rip.size());
        }
        // Every ring is drawn but one that has just faded to nothing.
        std::vector<StreetScene::Rip> shown;
        for (const StreetScene::Rip& r : street.rip)
            if (0.32f * (1 - r.t / r.life) > 0.001f)
                shown.push_back(r);
        const auto rings = ofKind(f.n, LofiPrim::ellipse);
        ASSERT_EQ(rings.size(), shown.size());
        for (std::size_t k = 0; k < rings.size(); ++k) {
            const LofiPrim& p = rings[k];
            const StreetScene::Rip& r = shown[k];
            EXPECT_TRUE(inPoly(StreetScene::road(), r.x / 1440, r.y / 900) ||
                        (r.x == 0.6f * 1440 && r.y == 0.63f * 900));
            const float age = r.t / r.life;
            EXPECT_NEAR(p.geo.z, age * r.m, 1e-3f);
            EXPECT_NEAR(p.geo.w, 0.3f * p.geo.z, 1e-3f);
            EXPECT_FLOAT_EQ(p.par.x, 1);  // max(1, 0.9 s) at 1440 wide
            EXPECT_NEAR(p.color.w, 0.32f * (1 - age), 1e-5f);
            EXPECT_EQ(maskOf(p), 0);
            // Wider the nearer the viewer: m = (3 + 18 d) s with d the depth down the road.
            EXPECT_NEAR(r.m, 3 + 18 * (r.y / 900 - 0.62f) / 0.38f, 1e-2f);
            EXPECT_GE(r.life, 0.5f);
            EXPECT_LT(r.life, 0.95f);
        }
    }
    // A ring every 0.025 to 0.07 s living 0.5 to 0.95 s: about fifteen at once.
    EXPECT_GE(fewest, 5u);
    EXPECT_LE(most, 40u);
}

TEST_F(StreetTest, RainKeepsItsCountOverTheWholePainting)
{
    for (const auto& [W, H, count] : {std::tuple{1440.0f, 900.0f, 130u}, {2880.0f, 1800.0f, 260u}, {1000.0f, 562.0f, 90u}}) {
        StreetScene street;
        Runner run{street};
        run.W = W;
        run.H = H;
        const Frame& f = run.run(3, effects({"rain"}));
        EXPECT_EQ(street.rain.st.size(), count) << W;
        const auto lines = ofKind(f.n, LofiPrim::line);
        EXPECT_EQ(lines.size(), count) << W;
        for (const RainSm::D& d : street.rain.st) {
            EXPECT_GE(d.vy, 650 * H / 900);
            EXPECT_LT(d.vy, 1350 * H / 900);
        }
        for (const LofiPrim& p : lines)
            EXPECT_EQ(maskOf(p), 0);
    }
}

TEST_F(StreetTest, NeonBurstRaisesZapAndSwitchingOffDropsItAtOnce)
{
    StreetScene street;
    Runner run{street};
    street.signs[1].next = 0.01f;  // the second sign's burst starts on the next frame
    run.step(neon);
    EXPECT_TRUE(street.flags->zap);
    ASSERT_GT(street.signs[1].burst, 0);

    // In the middle of the burst the effect goes off: zap is false and the sign stands still.
    const Sign held = street.signs[1];
    for (int i = 0; i < 5; ++i) {
        const Frame& f = run.step(effects({"rain", "lanterns"}));
        EXPECT_FALSE(street.flags->zap) << i;
        EXPECT_TRUE(ofColour(f.n, LofiPrim::rect, rgb(16, 14, 32)).empty());
    }
    EXPECT_EQ(street.signs[1].burst, held.burst);
    EXPECT_EQ(street.signs[1].tog, held.tog);
    EXPECT_EQ(street.signs[1].next, held.next);

    // Back on, the burst carries on from where it stood.
    run.step(neon);
    EXPECT_TRUE(street.flags->zap);
    EXPECT_FLOAT_EQ(street.signs[1].burst, held.burst - run.dt);

    // The burst runs out, the sign is lit again and zap falls once no sign bursts.
    for (int i = 0; i < 40 && street.signs[1].burst > 0; ++i)
        run.step(neon);
    EXPECT_FALSE(street.signs[1].off);
    run.step(neon);
    EXPECT_FALSE(street.flags->zap);
}

TEST_F(StreetTest, ADarkSignIsVeiledAndALitOneGlows)
{
    StreetScene street;
    Runner run{street};
    for (Sign& g : street.signs)
        g.next = 100;
    street.signs[2].burst = 0.5f;
    street.signs[2].tog = 0.01f;  // toggles dark on this frame
    const Frame& f = run.step(neon);
    ASSERT_TRUE(street.signs[2].off);
    const auto veils = ofColour(f.n, LofiPrim::rect, rgb(16, 14, 32));
    ASSERT_EQ(veils.size(), 1u);
    EXPECT_FLOAT_EQ(veils[0].geo.x, (0.518f + 0.546f) / 2 * 1440);
    EXPECT_NEAR(veils[0].geo.y, (0.33f + 0.46f) / 2 * 900, 1e-3f);
    EXPECT_NEAR(veils[0].geo.z, (0.546f - 0.518f) / 2 * 1440, 1e-3f);
    EXPECT_NEAR(veils[0].geo.w, (0.46f - 0.33f) / 2 * 900, 1e-3f);
    EXPECT_FLOAT_EQ(veils[0].color.w, 0.55f);
    // The three lit signs glow, each over its own rectangle, as wide as its longer side.
    const auto glows = ofKind(f.a, LofiPrim::glow);
    ASSERT_EQ(glows.size(), 3u);
    const Sign& first = street.signs[0];
    EXPECT_NEAR(glows[0].geo.x, (first.x0 + first.x1) / 2 * 1440, 1e-3f);
    EXPECT_NEAR(glows[0].geo.z, 0.95f * 0.14f * 900, 1e-3f);  // taller than wide
    EXPECT_NEAR(glows[0].color.w, 0.1f + 0.05f * std::sin(first.ph), 1e-5f);
    EXPECT_TRUE(sameColour(glows[0], rgb(255, 120, 200)));
}

TEST_F(StreetTest, LanternsBreatheAndMistTurnsAtItsBounds)
{
    StreetScene street;
    Runner run{street};
    street.mist[0] = {0.8999f, 0.5f, 0.1f, 0.006f};
    street.mist[1] = {0.4501f, 0.6f, 0.1f, -0.006f};
    const Frame& f = run.step(effects({"lanterns", "mist"}));
    // Past a bound the patch turns; where it stands is not clamped.
    EXPECT_FLOAT_EQ(street.mist[0].speed, -0.006f);
    EXPECT_GT(street.mist[0].x, 0.9f);
    EXPECT_FLOAT_EQ(street.mist[1].speed, 0.006f);
    EXPECT_LT(street.mist[1].x, 0.45f);
    const auto glows = ofKind(f.a, LofiPrim::glow);
    ASSERT_EQ(glows.size(), 4u + 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        const StreetScene::Lantern& l = StreetScene::lanterns[i];
        EXPECT_NEAR(glows[i].geo.z, 1.6f * l.size * 1440, 1e-3f);
        EXPECT_NEAR(glows[i].color.w, 0.1f + 0.05f * std::sin(9 * l.x), 1e-5f);  // t = 0
    }
    EXPECT_NEAR(glows[4].geo.x, street.mist[0].x * 1440, 1e-3f);
    EXPECT_NEAR(glows[4].geo.z, 0.1f * 1440, 1e-3f);
    EXPECT_FLOAT_EQ(glows[4].color.w, 0.09f);
}
