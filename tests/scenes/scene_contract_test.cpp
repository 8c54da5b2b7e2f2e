// What every scene script keeps, checked scene by scene: the random draws its making takes,
// nothing drawn or drawn from the stream while its effects are off, the same pictures from
// the same stream, and nothing that is not a number at a size of nothing.

#include "SceneFrames.h"

#include "platform/Clock.h"
#include "scenes/CrossingScene.h"
#include "scenes/LibraryScene.h"
#include "scenes/LofiCatalog.h"
#include "scenes/RooftopScene.h"
#include "scenes/StreetScene.h"

#include <cstring>
#include <memory>

using namespace sceneframes;

namespace {

struct ScriptCase {
    const char* id;
    int drawsToMake;  // in the order its stored properties are listed
};

const ScriptCase scripts[] = {
    {"street", 4 * 2 + 6 * 4},     // each sign's next and phase, then four per mist patch
    {"rooftop", 108 * 3 + 1},      // phase, speed and size per bulb, then the flock timer
    {"crossing", 1 + 3 * 5 + 1},   // the train timer, three per fly's spot and two more, the flock timer
    {"library", 1},                // the first flash
};

LofiOn allEffects(const LofiSpec& spec)
{
    LofiOn on;
    for (const auto& [id, title] : spec.effects)
        on.ids.insert(id);
    return on;
}

class SceneContract : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        LofiClock::use(&clock);
    }
    void TearDown() override
    {
        LofiClock::use(nullptr);
        KitTest::TearDown();
    }
    ManualClock clock{1700000000.0};
};

} // namespace

TEST_F(SceneContract, MakingTakesItsDrawsAndRaisesNoFlag)
{
    for (const ScriptCase& c : scripts) {
        const auto spec = LofiSpec::named(c.id);
        ASSERT_TRUE(spec) << c.id;
        DrawCounter draws;
        const auto script = spec->make();
        EXPECT_EQ(draws(), c.drawsToMake) << c.id;
        EXPECT_EQ(script->flags->values(), LofiFlags::Values{}) << c.id;
    }
}

TEST_F(SceneContract, WithEveryEffectOffNothingIsDrawnOrDrawn)
{
    for (const ScriptCase& c : scripts) {
        const auto script = LofiSpec::named(c.id)->make();
        Runner run{*script};
        DrawCounter draws;
        for (int i = 0; i < 48; ++i) {
            const Frame& f = run.step(LofiOn{});
            EXPECT_TRUE(f.n.prims.empty() && f.a.prims.empty()) << c.id << " frame " << i;
            EXPECT_EQ(f.n.mask, 0);
            EXPECT_EQ(f.a.mask, 0);
        }
        EXPECT_EQ(draws(), 0) << c.id;
        EXPECT_EQ(script->flags->values(), LofiFlags::Values{}) << c.id;
    }
}

TEST_F(SceneContract, TheSameStreamGivesTheSamePictures)
{
    for (const ScriptCase& c : scripts) {
        const auto spec = LofiSpec::named(c.id);
        std::vector<LofiPrim> first[2];
        for (auto& out : first) {
            Rnd::reset();
            const auto script = spec->make();
            Runner run{*script};
            for (int i = 0; i < 120; ++i) {
                const Frame& f = run.step(allEffects(*spec));
                out.insert(out.end(), f.n.prims.begin(), f.n.prims.end());
                out.insert(out.end(), f.a.prims.begin(), f.a.prims.end());
            }
        }
        ASSERT_EQ(first[0].size(), first[1].size()) << c.id;
        EXPECT_FALSE(first[0].empty()) << c.id;
        EXPECT_EQ(std::memcmp(first[0].data(), first[1].data(), first[0].size() * sizeof(LofiPrim)), 0) << c.id;
    }
}

TEST_F(SceneContract, ASizeOfNothingEmitsNothingUnfitAndLeavesTheSceneWhole)
{
    for (const ScriptCase& c : scripts) {
        const auto spec = LofiSpec::named(c.id);
        const auto script = spec->make();
        Runner run{*script};
        run.W = 0;
        run.H = 0;
        for (int i = 0; i < 48; ++i) {
            const Frame& f = run.step(allEffects(*spec));
            EXPECT_TRUE(allFinite(f.n) && allFinite(f.a)) << c.id;
            EXPECT_EQ(f.n.mask, 0) << c.id;
            EXPECT_EQ(f.a.mask, 0) << c.id;
        }
        // Back at a real size the scene draws, and only numbers.
        run.W = 1440;
        run.H = 900;
        std::size_t drawn = 0;
        for (int i = 0; i < 48; ++i) {
            const Frame& f = run.step(allEffects(*spec));
            EXPECT_TRUE(allFinite(f.n) && allFinite(f.a)) << c.id;
            drawn += f.n.prims.size() + f.a.prims.size();
        }
        EXPECT_GT(drawn, 48u * 10) << c.id;
    }
}
