// A scene steps a kit effect only while the effect is switched on. These tests pin down
// what that relies on: making an effect takes a known number of draws (most take none), an
// effect holds no clock of its own, so while it is not stepped it adds nothing, takes nothing
// from the stream and its particles wait, and switched on again it goes on from where it
// stood, whatever the stream did meanwhile.

#include "KitTestSupport.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPainted.h"
#include "lofi/LofiKitPixel.h"

#include <cstring>

namespace {

constexpr Vec3 grey{0.5f, 0.5f, 0.5f};

bool samePrims(const Sketch& x, const Sketch& y) {
    return x.prims.size() == y.prims.size() &&
           std::memcmp(x.prims.data(), y.prims.data(), x.prims.size() * sizeof(LofiPrim)) == 0;
}

// Runs `frames` frames of which the effect sits out those from `offFrom` to `offTo` (the
// stream moving on meanwhile, as other effects would move it) against a copy that sits out
// nothing, and checks that the frame after the pause is the same frame for both.
template <class Effect, class Step>
void checkPause(const char* name, Effect effect, Step step) {
    SCOPED_TRACE(name);
    Sketch n, a;
    for (int f = 0; f < 4; ++f) {
        n.reset();
        a.reset();
        step(effect, n, a, 0.25f * f);
    }
    Effect resumed = effect;  // stands for the effect switched off at this point
    // Off: nothing stepped. Other effects draw from the stream.
    for (int i = 0; i < 37; ++i)
        Rnd::unit();
    const std::uint64_t at = Rnd::state();
    Sketch n1, a1, n2, a2;
    step(effect, n1, a1, 1.0f);
    const std::uint64_t after = Rnd::state();
    Rnd::reset(at);
    step(resumed, n2, a2, 1.0f);
    EXPECT_EQ(Rnd::state(), after);
    EXPECT_TRUE(samePrims(n1, n2));
    EXPECT_TRUE(samePrims(a1, a2));
    EXPECT_FALSE(n1.prims.empty() && a1.prims.empty()) << "the effect should show something";
}

using KitGatingTest = KitTest;

TEST_F(KitGatingTest, EffectResumesWhereItStoodAfterBeingOff) {
    const std::vector<ARect> panes{ARect{40, 30, 80, 70}};
    checkPause("RainPx", RainPx{}, [&](RainPx& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.05f, panes, 20, grey, 0.2f, 1);
    });
    checkPause("DropsPx", DropsPx{}, [&](DropsPx& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.3f, panes, 0.1f, 0.9f, 1);
    });
    checkPause("SteamPx", SteamPx(50, 50, 0.1f, 2, 4, 1, grey, 0.5f),
               [](SteamPx& e, Sketch& n, Sketch&, float) { e.step(n, 0.05f); });
    checkPause("RipplesPx", RipplesPx{}, [](RipplesPx& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.05f, ARect{10, 10, 50, 20}, 1, 0.02f, grey);
    });
    checkPause("FirefliesPx", FirefliesPx{}, [](FirefliesPx& e, Sketch& n, Sketch& a, float) {
        for (auto& f : e.st)
            f.fl = f.fl > 0 ? f.fl : 0.3f;  // keep them lit so they show
        e.step(n, 0.02f, 6, ARect{10, 10, 100, 60});
        (void)a;
    });
    CarsPx cars;
    cars.next = 0;
    checkPause("CarsPx", cars, [](CarsPx& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.05f, 0, 320, [](float x) { return 150 + 0.01f * x; }, FloatRange{0.01f, 0.02f},
               FloatRange{20, 30}, 1);
    });
    checkPause("SnowPx", SnowPx(SnowPx::Box{0, 320, 0, 180}, 30),
               [](SnowPx& e, Sketch& n, Sketch&, float t) { e.step(n, 0.05f, t, 0); });
    checkPause("RainSm", RainSm{}, [](RainSm& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.05f, 1440, 900, ARect{0, 0, 1, 1}, 40, 1, 1, 1, 0.1f, grey, 0);
    });
    checkPause("SteamSm", SteamSm{}, [](SteamSm& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.3f, 1440, 900, 0.5f, 0.5f);
    });
    checkPause("Motes", Motes{}, [](Motes& e, Sketch&, Sketch& a, float t) {
        e.step(a, 0.05f, 1440, 900, t, 30, 0.4f, grey);
    });
    checkPause("Flocks", Flocks{}, [](Flocks& e, Sketch& n, Sketch&, float t) {
        e.step(n, 0.05f, t, 1440, 900, 1, grey, 0.5f, 0.1f, 0.2f, FloatRange{0.1f, 0.2f});
    });
    checkPause("DropsSm", DropsSm{}, [](DropsSm& e, Sketch& n, Sketch&, float) {
        e.step(n, 0.3f, 1440, 900, 1, {ARect{0.1f, 0.1f, 0.5f, 0.5f}}, 0.05f, 2);
    });
    checkPause("neonStep", std::vector<Sign>(3, Sign{10, 10, 20, 14, grey, 0.01f, 0, 0, false, 0}),
               [](std::vector<Sign>& e, Sketch& n, Sketch& a, float t) { neonStep(e, 0.05f, neonPx(n, a, t)); });
    Tube tube;
    tube.next = 0.01f;
    checkPause("Tube", tube, [](Tube& e, Sketch& n, Sketch&, float) {
        // A scene draws its tube from the state; a pixel stands for that here.
        e.step(0.05f, FloatRange{1, 2});
        n.px(e.burst * 100, e.tog * 100, grey, 1);
    });
    checkPause("XmasLights", XmasLights({Vec2{1, 1}, Vec2{3, 1}, Vec2{5, 2}, Vec2{7, 2}}),
               [](XmasLights& e, Sketch& n, Sketch&, float t) { e.step(n, t + 1); });
}

struct MakeCase {
    const char* name;
    int draws;
    void (*make)();
};

class KitMaking : public KitTest, public ::testing::WithParamInterface<MakeCase> {};

// Scenes make their effects in their initialisers, in a fixed order: the draws each one
// takes there move every later number of the stream.
TEST_P(KitMaking, TakesItsDrawsAndNoMore) {
    DrawCounter draws;
    GetParam().make();
    EXPECT_EQ(draws(), GetParam().draws);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KitMaking,
    ::testing::Values(MakeCase{"RainPx", 0, [] { RainPx e; }}, MakeCase{"DropsPx", 0, [] { DropsPx e; }},
                      MakeCase{"SteamPx", 0, [] { SteamPx e(1, 1, 1, 1, 1, 1, grey, 1); }},
                      MakeCase{"RipplesPx", 0, [] { RipplesPx e; }},
                      MakeCase{"FirefliesPx", 0, [] { FirefliesPx e; }},
                      MakeCase{"CarsPx", 1, [] { CarsPx e; }},
                      MakeCase{"SnowPx", 6 * 7, [] { SnowPx e(SnowPx::Box{0, 10, 0, 10}, 7); }},
                      MakeCase{"RainSm", 0, [] { RainSm e; }}, MakeCase{"SteamSm", 0, [] { SteamSm e; }},
                      MakeCase{"Motes", 0, [] { Motes e; }}, MakeCase{"Flocks", 0, [] { Flocks e; }},
                      MakeCase{"DropsSm", 0, [] { DropsSm e; }},
                      MakeCase{"XmasLights", 3 * 5, [] { XmasLights e(std::vector<Vec2>(5)); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
