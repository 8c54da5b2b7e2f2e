// What the train, apartment and study scripts share: the same stream gives the same frames,
// nothing is drawn or taken from the stream while every effect is off, and every frame is
// finite with masks and alpha put back, at any size, including a painting with no area.
#include "SceneTestSupport.h"

#include <QStringList>

#include <cstring>

using namespace scenetest;

namespace {

const QStringList scenes{"train", "apartment", "study"};

std::unique_ptr<LofiScript> make(const QString& id) { return LofiSpec::named(id)->make(); }

} // namespace

TEST_F(SceneTest, SameStreamSameFramesForTrainApartmentAndStudy)
{
    for (const QString& id : scenes) {
        SCOPED_TRACE(id.toStdString());
        std::vector<LofiPrim> first;
        for (int pass = 0; pass < 2; ++pass) {
            Rnd::reset();
            auto script = make(id);
            Runner r{*script};
            r.run(48, allOf(id));
            std::vector<LofiPrim> all = r.n.prims;
            all.insert(all.end(), r.a.prims.begin(), r.a.prims.end());
            ASSERT_FALSE(all.empty());
            if (pass == 0) {
                first = all;
                continue;
            }
            ASSERT_EQ(all.size(), first.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                ASSERT_EQ(0, std::memcmp(&all[i], &first[i], sizeof(LofiPrim))) << i;
        }
    }
}

TEST_F(SceneTest, TrainApartmentAndStudyWithNothingOnDrawNothing)
{
    for (const QString& id : scenes) {
        SCOPED_TRACE(id.toStdString());
        auto script = make(id);
        Runner r{*script};
        const DrawCounter draws;
        r.run(48, LofiOn{});
        EXPECT_TRUE(r.n.prims.empty());
        EXPECT_TRUE(r.a.prims.empty());
        EXPECT_EQ(draws(), 0);
        EXPECT_EQ(script->flags->values(), LofiFlags::Values{});
        EXPECT_EQ(script->sway(0, LofiOn{}), 0.0f);
    }
}

TEST_F(SceneTest, TrainApartmentAndStudyAreSaneAtEverySizeAndTime)
{
    struct Case {
        float W, H, dt;
    };
    const Case cases[] = {{1440, 810, dt24}, {2880, 1620, dt24}, {300, 169, dt24}, {0, 0, dt24}, {1440, 0, dt24},
                          {0, 810, dt24},    {1440, 810, 0},     {1440, 810, 0.05f}, {NAN, 810, dt24},
                          {1440, 810, NAN},  {-5, -5, dt24}};
    for (const QString& id : scenes) {
        const bool pixel = LofiSpec::named(id)->pixel;
        for (const Case& c : cases) {
            SCOPED_TRACE(id.toStdString() + " " + std::to_string(c.W) + "x" + std::to_string(c.H) + " dt " +
                         std::to_string(c.dt));
            auto script = make(id);
            Runner r{*script, pixel ? 320 : c.W, pixel ? 180 : c.H};
            for (int i = 0; i < 100; ++i) {
                r.run(1, allOf(id), c.dt);
                expectSane(r.n);
                expectSane(r.a);
                EXPECT_EQ(r.n.mask, 0);
                EXPECT_EQ(r.a.mask, 0);
                EXPECT_EQ(r.n.alpha, 1);
                EXPECT_EQ(r.a.alpha, 1);
                EXPECT_TRUE(std::isfinite(script->sway(r.t, allOf(id))));
            }
            // A time that is not a number leaves the script working.
            r.t = NAN;
            r.run(1, allOf(id));
            expectSane(r.n);
            expectSane(r.a);
            r.t = 10;
            r.run(24, allOf(id));
            expectSane(r.n);
            EXPECT_FALSE(r.n.prims.empty() && r.a.prims.empty() && (pixel || c.W > 0));
        }
    }
}
