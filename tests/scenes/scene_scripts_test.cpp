// What every scene script of this batch shares: deterministic from a reset stream, nothing
// drawn or drawn from the stream while its effects are off, and nothing not finite at any
// size, including a painting with no area.
#include "SceneTestSupport.h"

#include <QStringList>

#include <cstring>

using namespace scenetest;

namespace {

const QStringList batch{"sakura", "veranda", "snowstreet", "attic", "aurora"};

// The spec is used without a check, so id must be one the catalog knows.
std::unique_ptr<LofiScript> make(const QString& id) { return LofiSpec::named(id)->make(); }

} // namespace

// Only the 48th frame of each pass is compared, but it rests on the state built up over all the
// frames before it.
TEST_F(SceneTest, SameStreamSameFrames)
{
    for (const QString& id : batch) {
        SCOPED_TRACE(id.toStdString());
        std::vector<LofiPrim> first;
        for (int pass = 0; pass < 2; ++pass) {
            // Reset before the script is made, because making it may take draws too.
            Rnd::reset();
            auto script = make(id);
            Runner r{*script};
            r.run(48, allOf(id));
            std::vector<LofiPrim> all = r.n.prims;
            all.insert(all.end(), r.a.prims.begin(), r.a.prims.end());
            // Two empty lists would compare equal and prove nothing.
            ASSERT_FALSE(all.empty());
            if (pass == 0) {
                first = all;
                continue;
            }
            // Checked first, so that first[i] below stays within range.
            ASSERT_EQ(all.size(), first.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                ASSERT_EQ(0, std::memcmp(&all[i], &first[i], sizeof(LofiPrim))) << i;
        }
    }
}

TEST_F(SceneTest, NothingOnDrawsNothingAndTakesNoDraws)
{
    for (const QString& id : batch) {
        SCOPED_TRACE(id.toStdString());
        auto script = make(id);
        Runner r{*script};
        // Counts from here on, which leaves out the draws taken by the making.
        const DrawCounter draws;
        r.run(48, LofiOn{});
        EXPECT_TRUE(r.n.prims.empty());
        EXPECT_TRUE(r.a.prims.empty());
        EXPECT_EQ(draws(), 0);
        EXPECT_EQ(script->flags->values(), LofiFlags::Values{});
    }
}

TEST_F(SceneTest, EverySizeGivesFiniteSaneFramesAndMasksPutBack)
{
    struct Size {
        float W, H;
    };
    for (const QString& id : batch) {
        // A pixel scene is run at 320 by 180 whatever the case says, so the sizes below matter
        // only to the other scenes.
        const bool pixel = LofiSpec::named(id)->pixel;
        // Width and height are also zero one at a time, since a division by just one of them would
        // not show up at 0 by 0 alone.
        for (Size size : {Size{1440, 810}, Size{2880, 1620}, Size{300, 169}, Size{0, 0}, Size{1440, 0}, Size{0, 810}}) {
            SCOPED_TRACE(id.toStdString() + " " + std::to_string(size.W) + "x" + std::to_string(size.H));
            auto script = make(id);
            Runner r{*script, pixel ? 320 : size.W, pixel ? 180 : size.H};
            for (int i = 0; i < 100; ++i) {
                r.run(1, allOf(id));
                expectSane(r.n);
                expectSane(r.a);
                // A mask or alpha left changed would carry over into whatever is drawn next.
                EXPECT_EQ(r.n.mask, 0);
                EXPECT_EQ(r.a.mask, 0);
                EXPECT_EQ(r.n.alpha, 1);
                EXPECT_EQ(r.a.alpha, 1);
            }
        }
    }
}
