// What every pixel-art scene script of the catalogue keeps: effects switched off draw nothing
// and take nothing from the random stream, every effect draws on its own, what is drawn is
// finite and the sketches are handed back with mask 0 and alpha 1, and the same stream gives
// the same frames.
#include "scenes/LofiCatalog.h"

#include "PixelSceneTestSupport.h"
#include "platform/Clock.h"

#include <cstring>

using namespace scenetest;

namespace {

// The scenes and the flags each writes.
struct Scene {
    const char* id;
    bool zap, flick, fireOn;
};
const Scene scenes[] = {
    {"laundromat", true, true, false},
    {"ramen", true, false, false},
    {"records", true, false, false},
    {"bus", true, true, false},
    {"store", true, true, false},
    {"diner", true, false, false},
    {"station", false, false, true},
};

LofiOn allOf(const LofiSpec& spec)
{
    LofiOn on;
    for (const auto& [id, title] : spec.effects)
        on.ids.insert(id);
    return on;
}

class PixelScripts : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override
    {
        Rnd::reset();
        const auto found = LofiSpec::named(QString::fromLatin1(GetParam().id));
        ASSERT_TRUE(found);
        spec = *found;
    }
    void TearDown() override { Rnd::reset(); }
    LofiSpec spec;
};

TEST_P(PixelScripts, NothingOnDrawsNothingAndRaisesNoFlag)
{
    const auto script = spec.make();
    // Raised beforehand, the flags the scene writes come down; the others are not its own.
    script->flags->zap = GetParam().zap;
    script->flags->flick = GetParam().flick;
    script->flags->fireOn = GetParam().fireOn;
    const DrawCounter draws;
    Frames f;
    for (int i = 0; i < 48; ++i) {
        f.step(*script, LofiOn{});
        ASSERT_TRUE(f.n.prims.empty());
        ASSERT_TRUE(f.a.prims.empty());
    }
    EXPECT_EQ(draws(), 0);
    const LofiFlags::Values v = script->flags->values();
    EXPECT_FALSE(v.zap);
    EXPECT_FALSE(v.flick);
    EXPECT_FALSE(v.fireOn);
}

TEST_P(PixelScripts, EveryEffectDrawsOnItsOwn)
{
    for (const auto& [id, title] : spec.effects) {
        const auto script = spec.make();
        Frames f;
        bool drawn = false;
        for (int i = 0; i < 24 * 15 && !drawn; ++i) {
            f.step(*script, onOf({id}));
            drawn = !f.n.prims.empty() || !f.a.prims.empty();
        }
        EXPECT_TRUE(drawn) << id.toStdString();
    }
}

TEST_P(PixelScripts, FramesAreFiniteInsideThePictureAndLeaveTheSketchesClean)
{
    const auto script = spec.make();
    const LofiOn on = allOf(spec);
    Frames f;
    std::size_t most = 0;
    for (int i = 0; i < 24 * 20; ++i) {
        // The drawing space's size is not read: a zero size changes nothing.
        f.n.reset();
        f.a.reset();
        script->frame(f.n, f.a, i % 2 ? 0.0f : 320.0f, i % 2 ? 0.0f : 180.0f, f.t, frameDt, on);
        f.t += frameDt;
        for (const Sketch* sk : {&f.n, &f.a}) {
            EXPECT_EQ(sk->mask, 0);
            EXPECT_EQ(sk->alpha, 1);
            for (const LofiPrim& p : sk->prims) {
                ASSERT_TRUE(finitePrim(p));
                ASSERT_GE(maskOf(p), 0);
                ASSERT_LE(maskOf(p), static_cast<int>(spec.masks.size()));
                ASSERT_GT(p.color.w, 0.001f);
                ASSERT_LE(p.color.w, 1);
                // Centres within the picture or its glows' reach.
                ASSERT_GT(p.geo.x, -40);
                ASSERT_LT(p.geo.x, 360);
                ASSERT_GT(p.geo.y, -40);
                ASSERT_LT(p.geo.y, 220);
            }
        }
        most = std::max(most, f.n.prims.size() + f.a.prims.size());
    }
    // Bounded: particle counts are capped by the scene's rates.
    EXPECT_LT(most, 2000u);
}

TEST_P(PixelScripts, TheSameStreamGivesTheSameFrames)
{
    // Clocks on the wall read the time of day: both runs see the same one.
    ManualClock wall(1'700'000'000.25);
    LofiClock::use(&wall);
    auto run = [&] {
        Rnd::reset();
        const auto script = spec.make();
        Frames f;
        f.run(*script, allOf(spec), 24 * 5);
        std::vector<LofiPrim> out = f.n.prims;
        out.insert(out.end(), f.a.prims.begin(), f.a.prims.end());
        return std::pair{out, Rnd::state()};
    };
    const auto [first, state1] = run();
    const auto [second, state2] = run();
    LofiClock::use(nullptr);
    EXPECT_EQ(state1, state2);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(LofiPrim)), 0);
}

TEST_P(PixelScripts, AnEffectSwitchedOffResumesWhereItStood)
{
    // Running every effect but one, the one left out keeps its state: after it returns it
    // draws what it would have drawn had the others never run (same times, same numbers).
    ManualClock wall(1'700'000'000.25);
    LofiClock::use(&wall);
    for (const auto& [id, title] : spec.effects) {
        LofiOn others = allOf(spec);
        others.ids.remove(id);
        auto alone = [&](bool withOthers) {
            Rnd::reset();
            const auto script = spec.make();
            Frames f;
            f.run(*script, onOf({id}), 24);
            if (withOthers) {
                const std::uint64_t stream = Rnd::state();
                const float t = f.t;
                f.run(*script, others, 24);
                Rnd::reset(stream);  // the others' draws are theirs
                f.t = t;
            }
            f.run(*script, onOf({id}), 24);
            std::vector<LofiPrim> out = f.n.prims;
            out.insert(out.end(), f.a.prims.begin(), f.a.prims.end());
            return out;
        };
        const auto plain = alone(false);
        const auto paused = alone(true);
        ASSERT_EQ(plain.size(), paused.size()) << id.toStdString();
        EXPECT_EQ(std::memcmp(plain.data(), paused.data(), plain.size() * sizeof(LofiPrim)), 0) << id.toStdString();
    }
    LofiClock::use(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PixelScripts, ::testing::ValuesIn(scenes),
                         [](const auto& info) { return std::string(info.param.id); });

} // namespace
