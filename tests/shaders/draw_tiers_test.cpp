#include "shaders/DrawTiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

using DrawTiers::Tier;
using DrawTiers::TierChooser;

namespace {

// Feeds warm-up frames then `measured` frames of `cost` seconds.
void feed(TierChooser& chooser, double cost, int frames)
{
    for (int i = 0; i < frames; ++i)
        chooser.frameCost(cost);
}

} // namespace

TEST(DrawTiers, ChoosesFromTheMedianOfWarmFrames)
{
    struct Case {
        double warmCost;
        double cost;
        Tier expected;
    };
    // 24 fps, half the interval: 20.8 ms.
    const Case cases[] = {
        {0.5, 0.010, Tier::full},        // slow first frames do not count
        {0.001, 0.030, Tier::economical}, // fast first frames do not either
        {0.010, 0.0208, Tier::full},     // exactly the budget fits
        {0.010, 0.0210, Tier::economical},
    };
    for (const Case& c : cases) {
        TierChooser chooser(24, 0.5, std::nullopt);
        EXPECT_TRUE(chooser.measuring());
        EXPECT_EQ(chooser.tier(), Tier::full) << "measures with full frames";
        feed(chooser, c.warmCost, TierChooser::warmUpFrames);
        feed(chooser, c.cost, TierChooser::measuredFrames - 1);
        EXPECT_TRUE(chooser.measuring());
        chooser.frameCost(c.cost);
        EXPECT_FALSE(chooser.measuring());
        EXPECT_EQ(chooser.tier(), c.expected) << c.cost;
        EXPECT_DOUBLE_EQ(chooser.measuredCost(), c.cost);
    }
}

TEST(DrawTiers, OneSlowFrameDoesNotDecide)
{
    TierChooser chooser(24, 0.5, std::nullopt);
    feed(chooser, 0.01, TierChooser::warmUpFrames);
    chooser.frameCost(2.0); // a page fault, a busy machine
    chooser.frameCost(std::nan(""));
    feed(chooser, 0.01, TierChooser::measuredFrames - 1);
    EXPECT_FALSE(chooser.measuring());
    EXPECT_EQ(chooser.tier(), Tier::full);
}

TEST(DrawTiers, MeasuresAgainAfterARestartOrANewRate)
{
    TierChooser chooser(24, 0.5, std::nullopt);
    feed(chooser, 0.01, TierChooser::warmUpFrames + TierChooser::measuredFrames);
    ASSERT_EQ(chooser.tier(), Tier::full);
    chooser.restart(); // the screen grew
    EXPECT_TRUE(chooser.measuring());
    feed(chooser, 0.05, TierChooser::warmUpFrames + TierChooser::measuredFrames);
    EXPECT_EQ(chooser.tier(), Tier::economical);

    chooser.setFramesPerSecond(4); // 125 ms budget
    EXPECT_TRUE(chooser.measuring());
    feed(chooser, 0.05, TierChooser::warmUpFrames + TierChooser::measuredFrames);
    EXPECT_EQ(chooser.tier(), Tier::full);
}

TEST(DrawTiers, AForcedTierNeverMeasures)
{
    for (Tier forced : {Tier::full, Tier::economical}) {
        TierChooser chooser(24, 0.5, forced);
        EXPECT_FALSE(chooser.measuring());
        feed(chooser, forced == Tier::full ? 1.0 : 0.0001, 20);
        EXPECT_EQ(chooser.tier(), forced);
    }
}

TEST(DrawTiers, TheEnvironmentVariableNamesATier)
{
    EXPECT_EQ(DrawTiers::parse("full"), Tier::full);
    EXPECT_EQ(DrawTiers::parse("Economical"), Tier::economical);
    EXPECT_EQ(DrawTiers::parse(""), std::nullopt);
    EXPECT_EQ(DrawTiers::parse("fast"), std::nullopt);

    const char* old = std::getenv("VELMORA_DRAW_TIER");
    const std::string saved = old ? old : "";
    setenv("VELMORA_DRAW_TIER", "full", 1);
    EXPECT_EQ(DrawTiers::forced(), Tier::full);
    setenv("VELMORA_DRAW_TIER", "auto", 1);
    EXPECT_EQ(DrawTiers::forced(), std::nullopt);
    if (old)
        setenv("VELMORA_DRAW_TIER", saved.c_str(), 1);
    else
        unsetenv("VELMORA_DRAW_TIER");
}

TEST(DrawTiers, EveryEconomyIsDescribed)
{
    std::set<std::string> surfaces;
    for (const DrawTiers::Economy& e : DrawTiers::economies()) {
        EXPECT_TRUE(e.surface && *e.surface && e.what && *e.what && e.rate && *e.rate && e.where && *e.where);
        surfaces.insert(e.surface);
    }
    EXPECT_TRUE(surfaces.count("room") && surfaces.count("overlay") && surfaces.count("fireplace"));
}

TEST(DrawTiers, ANewRateDecidesAgainFromTheCostMeasured)
{
    struct Case {
        double cost;
        double newRate;
        Tier expected;
    };
    // Measured at 24 fps with half the interval (20.8 ms), then the rate changes.
    const Case cases[] = {
        {0.015, 60, Tier::economical}, // a drag: 8.3 ms is too little
        {0.015, 4, Tier::full},        // a covered room
        {0.030, 4, Tier::full},
        {0.030, 24, Tier::economical}, // back again
    };
    for (const Case& c : cases) {
        TierChooser chooser(24, 0.5, std::nullopt);
        feed(chooser, c.cost, TierChooser::warmUpFrames + TierChooser::measuredFrames);
        chooser.retarget(c.newRate);
        EXPECT_FALSE(chooser.measuring()) << "no full frames to measure again";
        EXPECT_EQ(chooser.tier(), c.expected) << c.cost << " at " << c.newRate;
    }
    // Before any measurement the new rate is the budget the measurement is held against.
    TierChooser chooser(24, 0.5, std::nullopt);
    chooser.retarget(4);
    feed(chooser, 0.1, TierChooser::warmUpFrames + TierChooser::measuredFrames);
    EXPECT_EQ(chooser.tier(), Tier::full);
}

TEST(DrawTiers, NewConditionsMeasureAgainTheSameOnesDoNot)
{
    TierChooser chooser(30, 0.25, std::nullopt);
    EXPECT_FALSE(chooser.restartOnChange(1)) << "the first conditions are the ones being measured";
    feed(chooser, 0.001, TierChooser::warmUpFrames + TierChooser::measuredFrames);
    ASSERT_FALSE(chooser.measuring());
    EXPECT_FALSE(chooser.restartOnChange(1));
    EXPECT_FALSE(chooser.measuring());
    EXPECT_TRUE(chooser.restartOnChange(2));   // a larger screen, another effect
    EXPECT_TRUE(chooser.measuring());
    EXPECT_EQ(chooser.tier(), Tier::full);
}

// A cost measured before decides at once, against the present budget.
TEST(DrawTiers, ARememberedCostDecidesWithoutMeasuring)
{
    DrawTiers::TierChooser chooser(24, 0.25, std::nullopt);
    ASSERT_TRUE(chooser.measuring());
    chooser.remember(0.001);
    EXPECT_FALSE(chooser.measuring());
    EXPECT_EQ(chooser.tier(), DrawTiers::Tier::full);
    EXPECT_EQ(chooser.measuredCost(), 0.001);
    chooser.remember(0.5);
    EXPECT_EQ(chooser.tier(), DrawTiers::Tier::economical);
    // A forced tier stays forced.
    DrawTiers::TierChooser forced(24, 0.25, DrawTiers::Tier::full);
    forced.remember(0.5);
    EXPECT_EQ(forced.tier(), DrawTiers::Tier::full);
}
