/*
 * Exercises a fire simulation through its public fields and calls, with a settled state set by
 * hand, one operation, and a check of the fields that result. Time comes from a manual clock and
 * from explicit step lengths, so nothing here waits and the expected numbers can be worked out by
 * hand. The first half covers single operations and the rates of burning, warming, frosting and
 * misting, ending with a whole burn at three time speeds. The second half covers storage: what a
 * save writes, how bad stored values load, and how a load replays the time since the save stamp.
 * Saving and loading meet in the stamp, so the order of clock changes, saves and loads matters in
 * those tests.
 */
#include "fireplace/FireModel.h"

#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// NaN compares false with everything, so a plain range test can let it slip through. It serves
// below as a snowball amount, a step length and a time speed.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double epoch = 1.7e9; // a wall-clock time, seconds since 1970

// Everything a model holds, for whole-state comparisons.
struct Snapshot {
    // Several tests fill this struct by position, so the order of the fields is part of their
    // expected values. Swapping two doubles would still compile and silently compare the wrong
    // quantities.
    double fuel, warmth, ember, catchUp, charAmt, smoke, frost, mist, speed;
    bool lit, frostEnabled;
    // The defaulted comparison is exact on the doubles, and a NaN in one field makes two otherwise
    // identical snapshots unequal.
    bool operator==(const Snapshot&) const = default;
};

// Speed and the frost switch are read through accessors, the rest straight from fields. The cold
// style is left out, so equal snapshots say nothing about it.
Snapshot snap(const FireModel& m)
{
    return {m.fuel, m.warmth, m.ember, m.catchUp, m.charAmt, m.smoke, m.frost, m.mist, m.speed(), m.lit,
            m.frostEnabled()};
}

// GoogleTest finds this operator by argument-dependent lookup and prints both snapshots by field
// when a comparison fails, instead of raw bytes.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Snapshot& s)
{
    return os << "{fuel " << s.fuel << ", lit " << s.lit << ", warmth " << s.warmth << ", ember " << s.ember
              << ", catchUp " << s.catchUp << ", charAmt " << s.charAmt << ", smoke " << s.smoke << ", frost "
              << s.frost << ", mist " << s.mist << ", speed " << s.speed << ", frostEnabled " << s.frostEnabled
              << "}";
}

// The fields a test sets up; the rest keep the model's initial values.
struct Given {
    // With designated initializers a table row names just the fields it cares about. The default
    // is one log of wood, unlit.
    double fuel = 1800;
    bool lit = false;
    double ember = 0;
    double catchUp = 0;
    double charAmt = 0;
    double smoke = 0;
};

// Writes all six fields, including those a row left at their defaults, so one model can be reused
// across table rows. Warmth, frost, mist and speed are not reset, and tests that depend on them
// set them after this call.
void apply(FireModel& m, const Given& s)
{
    m.fuel = s.fuel;
    m.lit = s.lit;
    m.ember = s.ember;
    m.catchUp = s.catchUp;
    m.charAmt = s.charAmt;
    m.smoke = s.smoke;
}

// GoogleTest builds a new fixture for each test, so no stored value or clock change leaks from one
// test into another.
class FireModelTest : public ::testing::Test {
protected:
    // Whether anything was written since the last call.
    bool savedSince()
    {
        // A save stamps savedAt, so the key's presence shows that one happened. Removing it arms
        // the check again, which is why the table tests call this once before the operation and
        // discard the answer.
        const bool saved = store.has(QStringLiteral("savedAt"));
        store.remove(QStringLiteral("savedAt"));
        return saved;
    }

    // The store and the clock must be declared before the model: members are constructed in
    // declaration order, and the model is handed both. Destruction runs the other way, so the
    // model goes first.
    Defaults store; // in memory
    ManualClock clock{epoch};
    FireModel model{store, clock};
};

} // namespace

TEST_F(FireModelTest, StartsWithTheInitialState)
{
    // By position: fuel 1800, warmth 0.3, then ember, catchUp, charAmt and smoke at 0, frost 0.65,
    // mist 0, speed 1, unlit, frost switched on.
    const Snapshot expected{1800, 0.3, 0, 0, 0, 0, 0.65, 0, 1, false, true};
    EXPECT_EQ(snap(model), expected);
    EXPECT_EQ(model.cold, ColdStyle::frost);
}

TEST(FireModelShared, IsOneInstanceOnTheStandardStore)
{
    // Keep the user's own settings out of reach.
    static QTemporaryDir config;
    // This has to come before the first shared() call below, because later calls return the same
    // instance and could no longer be steered to another directory. The directory is static so
    // that it lasts beyond the test body, as the shared instance does.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    FireModel& shared = FireModel::shared();
    EXPECT_EQ(&shared, &FireModel::shared());
    EXPECT_EQ(shared.fuel, 1800);
    // Creating the shared model writes nothing: a fuel key here would make the next load treat the
    // initial state as a saved fire.
    EXPECT_FALSE(Defaults::standard().has(QStringLiteral("fuel")));
}

// A log is worth 1800 s of fuel and the hearth holds 5400 s, three logs. An accepted log halves
// the charring and is saved; a refused one changes and saves nothing.
TEST_F(FireModelTest, AddLog)
{
    struct Case {
        const char* name;
        Given before;
        bool result;
        double fuel, ember, catchUp, charAmt;
    };
    // The boundary lies between the first two rows: 5339 is 61 s short, so the log is taken and
    // 7139 is cut to 5400, while 5340 is exactly 60 s short and is refused. On embers, the ember
    // time drops to 0 and catchUp restarts at 0.3 even from 1; burning flames keep their 0.8.
    const Case cases[] = {
        {"just under full tops up to full", {.fuel = 5339, .charAmt = 0.8}, true, 5400, 0, 0, 0.4},
        {"less than a minute short is full", {.fuel = 5340, .charAmt = 0.8}, false, 5340, 0, 0, 0.8},
        {"full", {.fuel = 5400}, false, 5400, 0, 0, 0},
        {"embers get their flames back", {.fuel = 0, .lit = true, .ember = 200, .catchUp = 1, .charAmt = 1},
         true, 1800, 0, 0.3, 0.5},
        {"flames keep how far they caught", {.fuel = 1000, .lit = true, .catchUp = 0.8, .charAmt = 0.6},
         true, 2800, 0, 0.8, 0.3},
        {"a cold hearth just takes the wood", {.fuel = 0}, true, 1800, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(model, c.before);
        savedSince();
        EXPECT_EQ(model.addLog(), c.result);
        EXPECT_EQ(model.fuel, c.fuel);
        EXPECT_EQ(model.ember, c.ember);
        EXPECT_EQ(model.catchUp, c.catchUp);
        // Halving is exact in binary floating point, so 0.8 halved equals the literal 0.4 bit for
        // bit and needs no tolerance.
        EXPECT_EQ(model.charAmt, c.charAmt);
        // Wood alone never lights the fire: the row with a cold hearth gains 1800 s and stays
        // unlit.
        EXPECT_EQ(model.lit, c.before.lit);
        EXPECT_EQ(savedSince(), c.result);
        // After a refusal the store may hold an older value. In the second row it still has 5400
        // from the first, while the model has 5340, so the stored fuel is compared just for
        // accepted logs.
        if (c.result) {
            EXPECT_EQ(store.doubleValue(QStringLiteral("fuel")), c.fuel);
        }
    }
}

// The three operations share one table since each returns whether it changed anything and none
// touches the fuel. Lighting and putting out are saved when they take effect; poking is not, and
// the catchUp it raises is not among the stored keys.
TEST_F(FireModelTest, LightPutOutAndPoke)
{
    enum class Op { light, putOut, poke };
    struct Case {
        const char* name;
        Op op;
        Given before;
        bool changed, lit, saved;
        double ember, catchUp, smoke;
    };
    // Lighting needs wood and an unlit hearth, and leaves old smoke as it was. Putting out clears
    // ember and catchUp and sets smoke to 1. A poke adds 0.1 to catchUp with a ceiling of 1, so
    // 0.5 becomes 0.6 and 0.95 becomes 1.
    const Case cases[] = {
        {"light a laid fire", Op::light, {.fuel = 900, .smoke = 0.5}, true, true, true, 0, 0, 0.5},
        {"no light without wood", Op::light, {.fuel = 0}, false, false, false, 0, 0, 0},
        {"lighting a burning fire changes nothing", Op::light, {.fuel = 900, .lit = true, .catchUp = 0.7},
         false, true, false, 0, 0.7, 0},
        {"put out flames", Op::putOut, {.fuel = 900, .lit = true, .catchUp = 0.7}, true, false, true, 0, 0, 1},
        {"put out embers", Op::putOut, {.fuel = 0, .lit = true, .ember = 100, .catchUp = 1}, true, false, true,
         0, 0, 1},
        {"nothing to put out", Op::putOut, {.fuel = 900, .smoke = 0.2}, false, false, false, 0, 0, 0.2},
        {"poke", Op::poke, {.fuel = 900, .lit = true, .catchUp = 0.5}, true, true, false, 0, 0.6, 0},
        {"poke tops out at fully caught", Op::poke, {.fuel = 900, .lit = true, .catchUp = 0.95}, true, true,
         false, 0, 1, 0},
        {"poking cold ashes does nothing", Op::poke, {.fuel = 900}, false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(model, c.before);
        savedSince();
        const bool changed = c.op == Op::light ? model.light() : c.op == Op::putOut ? model.putOut() : model.poke();
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(model.lit, c.lit);
        EXPECT_EQ(model.ember, c.ember);
        // The poke's sum of 0.5 and 0.1 may round differently from the literal 0.6, hence a
        // comparison that allows a few units in the last place.
        EXPECT_DOUBLE_EQ(model.catchUp, c.catchUp);
        EXPECT_EQ(model.smoke, c.smoke);
        EXPECT_EQ(model.fuel, c.before.fuel);
        EXPECT_EQ(savedSince(), c.saved);
    }
}

// What a snowball does depends on the phase. Embers lose 360 s per unit of amount and go out at
// zero; flames lose the amount from catchUp, but are not pushed below 0.1. A surviving fire gains
// 0.4 of the amount as smoke, up to 0.35. Only going out is saved.
TEST_F(FireModelTest, Douse)
{
    struct Case {
        const char* name;
        Given before;
        double amount;
        bool lit, saved;
        double ember, catchUp, smoke;
    };
    // Traced: 100 s of embers less 0.6 × 360 = 216 is below zero, so the fire goes out with smoke
    // 1. From 300 s, 0.3 × 360 = 108 leaves 192. For flames, 0.9 − 0.2 gives 0.7 and smoke 0.1 +
    // 0.08 gives 0.18; 0.5 − 0.6 would be negative and stops at 0.1. The two limits bind only in
    // their own direction: catchUp 0.05 is not raised to 0.1, and smoke 0.9 is not lowered to
    // 0.35.
    const Case cases[] = {
        {"drowned embers go out and are saved", {.fuel = 0, .lit = true, .ember = 100, .catchUp = 1, .smoke = 0.1},
         0.6, false, true, 0, 0, 1},
        {"embers that survive lose 360 s per unit", {.fuel = 0, .lit = true, .ember = 300, .catchUp = 1},
         0.3, true, false, 192, 1, 0.12},
        {"flames knocked down to a tenth", {.fuel = 900, .lit = true, .catchUp = 0.5}, 0.6, true, false, 0, 0.1,
         0.24},
        {"a small ball takes its share", {.fuel = 900, .lit = true, .catchUp = 0.9, .smoke = 0.1}, 0.2, true,
         false, 0, 0.7, 0.18},
        {"smoke from steam stops at 0.35", {.fuel = 900, .lit = true, .catchUp = 1, .smoke = 0.3}, 0.6, true,
         false, 0, 0.4, 0.35},
        // A snowball never makes a fire brighter nor clears its smoke.
        {"a just-lit fire is not lifted", {.fuel = 900, .lit = true, .catchUp = 0}, 0.6, true, false, 0, 0, 0.24},
        {"a barely caught fire keeps its catch", {.fuel = 900, .lit = true, .catchUp = 0.05}, 0.3, true, false,
         0, 0.05, 0.12},
        {"thick smoke stays thick", {.fuel = 900, .lit = true, .catchUp = 0.5, .smoke = 0.9}, 0.6, true, false, 0,
         0.1, 0.9},
        {"a cold hearth is left alone", {.fuel = 900, .catchUp = 0, .smoke = 0.5}, 0.6, false, false, 0, 0, 0.5},
        {"no amount, no change", {.fuel = 900, .lit = true, .catchUp = 0.5}, notANumber, true, false, 0, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(model, c.before);
        savedSince();
        model.douse(c.amount);
        EXPECT_EQ(model.lit, c.lit);
        EXPECT_DOUBLE_EQ(model.ember, c.ember);
        EXPECT_DOUBLE_EQ(model.catchUp, c.catchUp);
        EXPECT_DOUBLE_EQ(model.smoke, c.smoke);
        EXPECT_EQ(model.fuel, c.before.fuel);
        EXPECT_EQ(savedSince(), c.saved);
    }
}

TEST_F(FireModelTest, DousingNeverBrightensTheFire)
{
    for (double fuel : {0.0, 500.0, 5400.0})
        for (double ember : {10.0, 200.0, 360.0})
            for (double catchUp : {0.0, 0.05, 0.1, 0.3, 1.0})
                for (double amount : {0.12, 0.3, 0.6}) {
                    // Embers belong to a fire without wood, so the ember value is forced to 0
                    // whenever there is fuel. The ember loop then merely repeats the same state
                    // for those fuels.
                    apply(model, {.fuel = fuel, .lit = true, .ember = fuel > 0 ? 0 : ember, .catchUp = catchUp});
                    const double before = model.intensity();
                    model.douse(amount);
                    // Equality is allowed because a fire with catchUp 0 cannot be knocked down
                    // further and keeps its intensity.
                    EXPECT_LE(model.intensity(), before)
                        << "fuel " << fuel << " ember " << ember << " catchUp " << catchUp << " amount " << amount;
                }
}

// An unlit fire gives 0 whatever its fuel. Embers give 0.02 + 0.12 × ember / 360, so 180 s gives
// 0.08. Flames multiply a wood factor, 0.35 + 0.65 × fuel / 2700 capped at 1, by a catching
// factor, 0.25 + 0.75 × catchUp.
TEST_F(FireModelTest, Intensity)
{
    struct Case {
        Given state;
        double intensity;
    };
    // The last row works both factors at once: 1350 s is half of 2700, giving 0.675, and catchUp
    // 0.5 gives 0.625, so the product is 0.421875. The 5400 row shows the cap on wood, as the
    // result is just the 0.25 of uncaught flames.
    const Case cases[] = {
        {{.fuel = 5400, .lit = false, .catchUp = 1}, 0},
        {{.fuel = 0, .lit = true, .ember = 360}, 0.14},
        {{.fuel = 0, .lit = true, .ember = 180}, 0.08},
        {{.fuel = 0, .lit = true, .ember = 0}, 0.02},
        {{.fuel = 2700, .lit = true, .catchUp = 1}, 1},
        {{.fuel = 5400, .lit = true, .catchUp = 0}, 0.25},
        {{.fuel = 1350, .lit = true, .catchUp = 0.5}, (0.35 + 0.65 * 0.5) * (0.25 + 0.75 * 0.5)},
    };
    for (const Case& c : cases) {
        apply(model, c.state);
        EXPECT_DOUBLE_EQ(model.intensity(), c.intensity) << snap(model);
    }
}

// The fraction is what remains of the log now burning, with 1800 s to a log. An exact multiple
// counts as a full log rather than an empty one, and no fuel or negative fuel gives 0.
TEST_F(FireModelTest, TopLogFraction)
{
    struct Case {
        double fuel, fraction;
    };
    const Case cases[] = {
        {0, 0},
        {-3, 0},
        {900, 0.5},
        {1800, 1},
        {1800.1, 1},     // within the rounding margin: still one log
        {2700, 0.5},     // two logs, the top one half gone
        {3600, 1},       // exactly two logs
        {4500, 0.5},
        {5400, 1},
        {0.1, 0.1 / 1800}, // the last sliver of the last log, not a fresh log
    };
    for (const Case& c : cases) {
        model.fuel = c.fuel;
        EXPECT_NEAR(model.topLogFraction(), c.fraction, 1e-12) << "fuel " << c.fuel;
    }
    // The top log burns down steadily and never pops back.
    double previous = 1;
    for (double fuel = 1800; fuel > 0; fuel -= 0.05) {
        model.fuel = fuel;
        // Some slack is needed for rounding in the repeated subtraction. The assertion ends the
        // test at the first rise, as the loop takes about 36000 steps and could otherwise print a
        // failure for each.
        ASSERT_LE(model.topLogFraction(), previous + 1e-12) << "fuel " << fuel;
        previous = model.topLogFraction();
    }
}

// The percentage is the selected level over its maximum of 2.45, rounded to the nearest whole
// number: 0.65 / 2.45 is 26.53 %, shown as 27 where truncation would give 26. The mist style reads
// mist; frost and none both read frost.
TEST_F(FireModelTest, FrostPercentShowsTheLevelTheColdStyleSelects)
{
    struct Case {
        ColdStyle cold;
        double frost, mist;
        int percent;
    };
    // Frost and mist differ in the rows above zero, so reading the wrong level changes the result:
    // the third row would show 50 instead of 27.
    const Case cases[] = {
        {ColdStyle::frost, 2.45, 0, 100},
        {ColdStyle::mist, 2.45, 1.225, 50},
        {ColdStyle::frost, 0.65, 1.225, 27}, // 26.5…
        {ColdStyle::none, 0.65, 2.45, 27},
        {ColdStyle::mist, 0, 0, 0},
    };
    for (const Case& c : cases) {
        model.cold = c.cold;
        model.frost = c.frost;
        model.mist = c.mist;
        EXPECT_EQ(model.frostPercent(), c.percent) << c.frost << " " << c.mist;
    }
}

TEST_F(FireModelTest, AdvanceIgnoresStepsThatAreNotPositive)
{
    // Each quantity is put where a step would move it: flames burning, catchUp and smoke both at
    // half. Even a tiny advance would break the exact comparison.
    apply(model, {.fuel = 900, .lit = true, .catchUp = 0.5, .smoke = 0.5});
    const Snapshot before = snap(model);
    // No single sign test covers this list: infinity is greater than 0, and NaN is neither greater
    // than 0 nor at most 0.
    for (double x : {0.0, -1.0, notANumber, inf, -inf}) {
        model.advance(x);
        EXPECT_EQ(snap(model), before) << x;
    }
}

// One step of 10 s moves all the rates together: fuel falls 1 per second, catchUp rises 0.04,
// charring 1/400, and smoke clears 1/90.
TEST_F(FireModelTest, FlamesBurnWoodCatchAndChar)
{
    apply(model, {.fuel = 1000, .lit = true, .catchUp = 0.5, .charAmt = 0.1, .smoke = 0.5});
    model.advance(10);
    EXPECT_EQ(model.fuel, 990);
    EXPECT_DOUBLE_EQ(model.catchUp, 0.9);
    EXPECT_DOUBLE_EQ(model.charAmt, 0.1 + 10.0 / 400);
    EXPECT_DOUBLE_EQ(model.smoke, 0.5 - 10.0 / 90);
    // The target is 0.35 + 0.65 × intensity, and it must be taken after fuel and catchUp have
    // moved. The new state has intensity about 0.544 and target about 0.704, above the expected
    // 0.633. The state before the step would give about 0.590 and cut the rise short.
    EXPECT_DOUBLE_EQ(model.warmth, 0.3 + 10.0 / 30); // rising towards a higher target
    EXPECT_TRUE(model.lit);
    // A step this long overshoots each limit, so catchUp and charring must stop at 1 and smoke at
    // 0.
    model.advance(1000);
    EXPECT_EQ(model.catchUp, 1);
    EXPECT_EQ(model.charAmt, 1);
    EXPECT_EQ(model.smoke, 0);
}

TEST_F(FireModelTest, TheLastWoodTurnsToEmbersThatBurnDownAndGoOut)
{
    apply(model, {.fuel = 5, .lit = true, .catchUp = 1, .charAmt = 0.7});
    // The step uses up exactly the fuel that is left. The embers then start with their full 360 s,
    // since none of this step is charged to them.
    model.advance(5);
    EXPECT_EQ(model.fuel, 0);
    EXPECT_EQ(model.ember, 360);
    EXPECT_TRUE(model.lit);
    EXPECT_DOUBLE_EQ(model.intensity(), 0.14);

    double previous = model.intensity();
    for (int i = 0; i < 35; ++i) { // 350 s of embers
        model.advance(10);
        ASSERT_TRUE(model.lit);
        ASSERT_LT(model.intensity(), previous);
        previous = model.intensity();
    }
    // 35 steps of 10 s take 350 from 360 and leave 10.
    EXPECT_DOUBLE_EQ(model.ember, 10);
    EXPECT_NEAR(model.intensity(), 0.02 + 0.12 * 10 / 360, 1e-12);

    // A leftover amount of smoke shows that going out sets smoke to 1 instead of letting the old
    // amount clear: 0.2 − 30/90 would end at 0. The new smoke already clears during the same step,
    // which leaves 2/3.
    model.smoke = 0.2;
    model.advance(30); // overshoots the 10 s left
    EXPECT_FALSE(model.lit);
    EXPECT_EQ(model.ember, 0);
    EXPECT_EQ(model.charAmt, 0);
    EXPECT_DOUBLE_EQ(model.smoke, 1 - 30.0 / 90);
    EXPECT_EQ(model.intensity(), 0);
}

// Warmth moves towards 0.35 + 0.65 × intensity, or towards 0 without a fire, by x/30 when rising
// and x/300 when falling, and stops at the target.
TEST_F(FireModelTest, WarmthFollowsItsTargetFastUpAndSlowlyDown)
{
    struct Case {
        const char* name;
        Given state;
        double warmth, x, expected;
    };
    const double fullTarget = 0.35 + 0.65 * 1.0; // fuel ≥ 2700, fully caught
    // In the second row 0.9 + 10/30 would be 1.23 and is held at 1. In the last row 30 s of embers
    // leave 330, so intensity is 0.13 and the target about 0.43; warmth falls by 30/300 from 0.9
    // and is still well above it.
    const Case cases[] = {
        {"rises by x/30", {.fuel = 5400, .lit = true, .catchUp = 1}, 0.3, 3, 0.4},
        {"rises no further than the target", {.fuel = 5400, .lit = true, .catchUp = 1}, 0.9, 10, fullTarget},
        {"cools by x/300 with no fire", {.fuel = 5400}, 0.5, 30, 0.4},
        {"cools no lower than 0", {.fuel = 5400}, 0.01, 30, 0},
        {"cools towards a weaker fire's target", {.fuel = 0, .lit = true, .ember = 360, .catchUp = 1}, 0.9, 30,
         0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(model, c.state);
        model.warmth = c.warmth;
        model.advance(c.x);
        EXPECT_NEAR(model.warmth, c.expected, 1e-12);
    }
}

// Without a fire, frost grows at (0.55 − warmth) / 0.55 / 400 per second while the room is below
// 0.55, and melts at 0.04 × (warmth − 0.55) above it. Flames melt it at 0.045 × intensity + 0.015.
// The level stays within 0 and 2.45.
TEST_F(FireModelTest, FrostGrowsInTheColdSlowerWhenThickAndMeltsByTheFire)
{
    struct Case {
        const char* name;
        Given state;
        double warmth, frost, x, expected;
    };
    // With no fire and warmth 0 the room stays at 0: the growth rate is exact.
    const Case cases[] = {
        {"grows 1/400 per second when cold", {}, 0, 0.5, 10, 0.5 + 10.0 / 400},
        {"grows more slowly past level 1", {}, 0, 1.5, 10, 1.5 + 10.0 / (1.75 * 400)},
        {"never past 2.45", {}, 0, 2.44, 1000, 2.45},
        {"melts in a warm room", {}, 0.8, 1.0, 10, 1.0 - (0.8 - 10.0 / 300 - 0.55) * 0.04 * 10},
        {"melts by the fire", {.fuel = 5400, .lit = true, .catchUp = 1}, 1.0, 1.0, 10,
         1.0 - (0.045 * 1 + 0.015) * 10},
        {"melted frost stays at 0", {.fuel = 5400, .lit = true, .catchUp = 1}, 1.0, 0.1, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(model, c.state);
        // The room cools before the frost reads it. In the warm room row, 0.8 first drops by
        // 10/300 to 0.767, so the melt is 0.217 × 0.04 × 10 = 0.087 rather than the 0.1 that 0.8
        // would give.
        model.warmth = c.warmth;
        model.frost = c.frost;
        model.advance(c.x);
        EXPECT_NEAR(model.frost, c.expected, 1e-12);
    }

    // At warmth 0.3 with no fire: (0.25 / 0.55) / 400 per second below level 1, and
    // 1 + 1.5 × (frost − 1) times slower above it.
    apply(model, {});
    // One level on each side of 1 covers both branches: 0.65 grows at the plain rate, and 1.8 is
    // slowed by 1 + 1.5 × 0.8 = 2.2.
    for (double level : {0.65, 1.8}) {
        model.warmth = 0.3;
        model.frost = level;
        // A step this short turns the difference below into a rate at nearly constant warmth. The
        // room cools by only 0.001/300, which shifts the rate by about 1.5e-8, inside the
        // tolerance of 1e-7.
        model.advance(0.001);
        const double slower = 1 + 1.5 * std::max(level - 1, 0.0);
        EXPECT_NEAR((model.frost - level) / 0.001, (0.25 / 0.55) / 400 / slower, 1e-7) << level;
    }
}

// Unlike frost, mist gathers and clears at fixed rates in these rows: 0.0035 per second in the
// cold, 0.01 lost in a very warm room and 0.08 lost by the fire. Both ends are clamped, as 2.44 +
// 3.5 and 0.1 − 0.8 show.
TEST_F(FireModelTest, MistGathersInTheColdAndClearsByTheFire)
{
    struct Case {
        const char* name;
        Given state;
        double warmth, mist, x, expected;
    };
    const Case cases[] = {
        {"gathers 0.0035 per second when cold", {}, 0, 0.5, 10, 0.5 + 0.0035 * 10},
        {"never past 2.45", {}, 0, 2.44, 1000, 2.45},
        {"clears slowly in a very warm room", {}, 0.95, 1.0, 10, 1.0 - 0.01 * 10},
        {"clears by the fire", {.fuel = 5400, .lit = true, .catchUp = 1}, 1.0, 1.0, 10, 1.0 - 0.08 * 10},
        {"cleared mist stays at 0", {.fuel = 5400, .lit = true, .catchUp = 1}, 1.0, 0.1, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(model, c.state);
        model.warmth = c.warmth;
        model.mist = c.mist;
        model.advance(c.x);
        EXPECT_NEAR(model.mist, c.expected, 1e-12);
    }
}

// The tick advances the fire by 0.05 s × the time speed. Whatever the speed, the fire
// goes through the same phases in the same fire time, so a log burns 1800 / speed real
// seconds and its embers 360 / speed more.
TEST(FireModelOverTime, EmbersAndWarmthAtEachTimeSpeed)
{
    // The starting values are chosen to fail. A moment that never comes stays at −1, and the frost
    // at the end of the flames starts at 1 although 0 is expected, so a missed phase cannot pass
    // unnoticed.
    struct Mark {
        double flamesEnd = -1, embersEnd = -1; // real seconds
        double warmthAtFlamesEnd = 0, warmthAtEmbersEnd = 0, warmthEnd = 0, frostEnd = 0, mistEnd = 0;
        double peakWarmth = 0, frostAtFlamesEnd = 1;
    };
    // Runs one fire from lighting to ten minutes after it goes out and records its turning points.
    // The clock stands still throughout, because advance() takes its time from the step length
    // alone.
    auto run = [](double speed) {
        Defaults store;
        ManualClock clock(epoch);
        FireModel m(store, clock);
        m.fuel = 1800;
        m.warmth = 0.3;
        m.light();
        m.setSpeed(speed);
        Mark mark;
        const double dt = 0.05;
        const double fireSeconds = 1800 + 360 + 600; // a log, its embers, ten minutes cold
        // Rounded rather than truncated, since 0.05 has no exact binary form and the quotient
        // could land just under the whole number. At speed 1 this is 55200 ticks, at speed 120 it
        // is 460.
        const long ticks = std::lround(fireSeconds / speed / dt);
        for (long i = 1; i <= ticks; ++i) {
            // Fuel, flame and warmth are read before the step so the code below can see a change
            // across it. Keeping the earlier warmth also leaves out a coarse step that already
            // belongs partly to the next phase.
            const bool hadFuel = m.fuel > 0, wasLit = m.lit;
            const double warmth = m.warmth;
            m.advance(dt * m.speed());
            // Multiplying by the tick number avoids the error that would build up from adding 0.05
            // tens of thousands of times.
            const double now = double(i) * dt;
            // The exact comparison with 0 relies on the model clamping fuel to 0 when a step takes
            // more than is left.
            if (hadFuel && m.fuel == 0) {
                mark.flamesEnd = now;
                mark.warmthAtFlamesEnd = warmth;
                mark.frostAtFlamesEnd = m.frost;
                EXPECT_TRUE(m.lit);
                EXPECT_EQ(m.ember, 360);
            }
            if (wasLit && !m.lit) {
                mark.embersEnd = now;
                mark.warmthAtEmbersEnd = warmth;
            }
            mark.peakWarmth = std::max(mark.peakWarmth, m.warmth);
        }
        mark.warmthEnd = m.warmth;
        mark.frostEnd = m.frost;
        mark.mistEnd = m.mist;
        return mark;
    };

    const Mark reference = run(1);
    // Flames until the wood is gone, then 360 s of embers.
    EXPECT_NEAR(reference.flamesEnd, 1800, 0.05 + 1e-6);
    // The wood may last one tick longer than computed, since subtracting 0.05 36000 times can
    // leave a sliver of fuel. That delay carries over to the embers, so one tick is allowed here
    // too.
    EXPECT_NEAR(reference.embersEnd, 2160, 0.05 + 1e-6);
    // The room warms to near the full fire's target, then follows the fire down:
    // at the end of the wood the target is 0.35 + 0.65 × 0.35.
    EXPECT_GT(reference.peakWarmth, 0.8);
    // With the wood nearly gone and the flames fully caught, intensity approaches 0.35, so the
    // target is 0.5775. At the end of the embers intensity approaches 0.02 and the target 0.363.
    EXPECT_NEAR(reference.warmthAtFlamesEnd, 0.35 + 0.65 * 0.35, 0.01);
    EXPECT_NEAR(reference.warmthAtEmbersEnd, 0.35 + 0.65 * 0.02, 0.01);
    EXPECT_EQ(reference.frostAtFlamesEnd, 0);
    // Out and cold for ten minutes: warmth gone, frost and mist creeping back.
    EXPECT_EQ(reference.warmthEnd, 0);
    EXPECT_GT(reference.frostEnd, 1.0);
    EXPECT_GT(reference.mistEnd, 1.0);

    // Speed 120 is the hard case: a tick covers 6 s of fire time, the log lasts 15 real seconds
    // and the embers end at 18.
    for (double speed : {1.0, 20.0, 120.0}) {
        SCOPED_TRACE(speed);
        const Mark m = run(speed);
        const double tick = 0.05;
        EXPECT_NEAR(m.flamesEnd, 1800 / speed, tick + 1e-6);
        EXPECT_NEAR(m.embersEnd, 2160 / speed, tick + 1e-6);
        // The same fire, stepped more coarsely.
        EXPECT_NEAR(m.peakWarmth, reference.peakWarmth, 0.01);
        EXPECT_NEAR(m.warmthAtFlamesEnd, reference.warmthAtFlamesEnd, 0.01);
        EXPECT_NEAR(m.warmthAtEmbersEnd, reference.warmthAtEmbersEnd, 0.02);
        EXPECT_EQ(m.frostAtFlamesEnd, 0);
        EXPECT_EQ(m.warmthEnd, 0);
        // Coarser steps cross the fire's thresholds up to a tick late: allow two ticks
        // of growth at the fastest rates (frost 1/400, mist 0.0035 per second).
        const double fireTick = tick * speed;
        // At speed 120 two ticks are 12 s of fire time, which allows 0.035 for frost here and
        // 0.047 for mist below. At speed 1 both stay close to 0.005.
        EXPECT_NEAR(m.frostEnd, reference.frostEnd, 0.005 + 2 * fireTick / 400);
        EXPECT_NEAR(m.mistEnd, reference.mistEnd, 0.005 + 2 * fireTick * 0.0035);
    }
}

// ---- Persistence ----

TEST_F(FireModelTest, SpeedAndFrostSwitchSaveAtOnce)
{
    // The clock moves before each change so that the two stamps differ and each one identifies its
    // own save.
    clock.set(epoch + 5);
    model.setSpeed(20);
    EXPECT_EQ(store.doubleValue(QStringLiteral("speed")), 20.0);
    // A change of speed saves the whole fire, not just the speed.
    EXPECT_EQ(store.doubleValue(QStringLiteral("fuel")), 1800.0);
    EXPECT_EQ(store.doubleValue(QStringLiteral("savedAt")), epoch + 5);
    clock.set(epoch + 9);
    model.setFrostEnabled(false);
    // The key frost holds the on/off switch; the level on the glass is stored as frostAmount.
    EXPECT_EQ(store.boolValue(QStringLiteral("frost")), false);
    EXPECT_EQ(store.doubleValue(QStringLiteral("savedAt")), epoch + 9);

    // An unusable speed resets to 1 instead of being ignored: the first bad value arrives while
    // the speed is 20.
    for (double bad : {0.0, -20.0, notANumber, inf, 1e9}) {
        model.setSpeed(bad);
        EXPECT_EQ(model.speed(), 1) << bad;
    }
    model.setSpeed(120);
    EXPECT_EQ(model.speed(), 120);
}

// The stored names are not all field names: charAmt is stored as char, frost as frostAmount and
// mist as mistAmount. Existing settings files depend on these names and on the types checked here.
TEST_F(FireModelTest, SaveWritesEveryKeyWithItsType)
{
    apply(model, {.fuel = 4000.5, .lit = true, .ember = 0, .catchUp = 0.4, .charAmt = 0.25, .smoke = 0.3});
    model.warmth = 0.75;
    model.frost = 1.5;
    model.mist = 0.25;
    model.save();
    EXPECT_EQ(store.doubleValue(QStringLiteral("fuel")), 4000.5);
    EXPECT_EQ(store.boolValue(QStringLiteral("lit")), true);
    EXPECT_EQ(store.doubleValue(QStringLiteral("warmth")), 0.75);
    EXPECT_EQ(store.doubleValue(QStringLiteral("ember")), 0.0);
    EXPECT_EQ(store.doubleValue(QStringLiteral("char")), 0.25);
    EXPECT_EQ(store.doubleValue(QStringLiteral("frostAmount")), 1.5);
    EXPECT_EQ(store.doubleValue(QStringLiteral("mistAmount")), 0.25);
    EXPECT_EQ(store.doubleValue(QStringLiteral("speed")), 1.0);
    EXPECT_EQ(store.boolValue(QStringLiteral("frost")), true);
    EXPECT_EQ(store.doubleValue(QStringLiteral("savedAt")), epoch);
    // Flames, smoke and the cold style start afresh.
    EXPECT_FALSE(store.has(QStringLiteral("catchUp")));
    EXPECT_FALSE(store.has(QStringLiteral("smoke")));
    EXPECT_FALSE(store.has(QStringLiteral("cold")));
    // The count makes the list above complete: a further stored key fails here until the test is
    // extended.
    EXPECT_EQ(store.values().size(), 10);
}

// The fuel key marks a saved fire. Without it, load() leaves the other stored values unused, even
// the stamp, which would otherwise call for a replay of 100 s.
TEST_F(FireModelTest, WithoutStoredFuelNothingIsRestoredOrWritten)
{
    store.setDouble(QStringLiteral("speed"), 20);
    store.setBool(QStringLiteral("frost"), false);
    store.setDouble(QStringLiteral("savedAt"), epoch - 100);
    const QJsonObject before = store.values();
    const FireModel::Replay replay = model.load();
    EXPECT_EQ(replay.steps, 0);
    EXPECT_EQ(model.speed(), 1);
    EXPECT_TRUE(model.frostEnabled());
    EXPECT_EQ(model.fuel, 1800);
    EXPECT_EQ(store.values(), before);
}

TEST_F(FireModelTest, ReloadsInAFreshStoreOnTheSameFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora/defaults.json"));
    Snapshot saved{};
    {
        Defaults file(path);
        FireModel m(file, clock);
        apply(m, {.fuel = 3333.25, .lit = true, .catchUp = 0.4, .charAmt = 0.3, .smoke = 0.2});
        m.warmth = 0.625;
        m.frost = 0.125;
        m.mist = 0.5;
        m.setSpeed(20);
        m.setFrostEnabled(false);
        saved = snap(m);
        // The file has to be written out before a second store opens the same path, or that store
        // would read an older state.
        ASSERT_TRUE(file.sync());
    }
    Defaults again(path);
    FireModel m(again, clock); // no time has passed
    const FireModel::Replay replay = m.load();
    EXPECT_EQ(replay.steps, 0);
    Snapshot expected = saved;
    expected.catchUp = 1; // a fire restored burning is fully caught
    expected.smoke = 0;   // smoke is not kept
    EXPECT_EQ(snap(m), expected);

    // Restored out: no flames caught.
    m.putOut();
    // Putting out has already saved to this store; the sync carries it to the file before the
    // third store reads it.
    ASSERT_TRUE(again.sync());
    Defaults third(path);
    FireModel out(third, clock);
    out.load();
    EXPECT_FALSE(out.lit);
    EXPECT_EQ(out.catchUp, 0);
}

TEST_F(FireModelTest, StoredSpeedAndFrostSwitchSurviveAndBadOnesFallBack)
{
    struct Case {
        const char* name;
        QJsonValue speed, frost;
        double expectedSpeed;
        bool expectedFrost;
    };
    // Stored types are strict: a number or text in place of the switch counts as absent and gives
    // the default, true. The same goes for a speed stored as text, which becomes 1 even when it
    // spells a valid number.
    const Case cases[] = {
        {"both survive", 120.0, false, 120, false},
        {"20", 20.0, true, 20, true},
        {"zero speed", 0.0, false, 1, false},
        {"negative speed", -20.0, false, 1, false},
        {"huge speed", 1e300, false, 1, false},
        {"speed as text", QStringLiteral("20"), false, 1, false},
        {"absent", QJsonValue::Undefined, QJsonValue::Undefined, 1, true},
        {"switch as a number", 20.0, 0.0, 20, true},
        {"switch as text", 20.0, QStringLiteral("false"), 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QJsonObject state{{"fuel", 1000.0}, {"savedAt", epoch}};
        // An undefined value stands for a key that is not in the file, so it is never inserted.
        if (!c.speed.isUndefined())
            state.insert(QStringLiteral("speed"), c.speed);
        if (!c.frost.isUndefined())
            state.insert(QStringLiteral("frost"), c.frost);
        const QString path = dir.filePath(QStringLiteral("d.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(state).toJson());
        f.close();
        Defaults file(path);
        FireModel m(file, clock);
        m.load();
        EXPECT_EQ(m.speed(), c.expectedSpeed);
        EXPECT_EQ(m.frostEnabled(), c.expectedFrost);
        // Written back as restored.
        EXPECT_EQ(file.doubleValue(QStringLiteral("speed")), c.expectedSpeed);
        EXPECT_EQ(file.boolValue(QStringLiteral("frost")), c.expectedFrost);
    }
}

// A damaged or hand-edited store must not poison the fire: each bad field loads its
// default, the rest is restored, and the fire keeps burning down normally.
TEST_F(FireModelTest, BadStoredValuesLoadTheirDefaults)
{
    const QJsonObject good{{"fuel", 3000.0},     {"lit", true},          {"warmth", 0.5},
                           {"ember", 0.0},       {"char", 0.4},          {"frostAmount", 1.0},
                           {"mistAmount", 0.3},  {"speed", 20.0},        {"frost", false},
                           {"savedAt", epoch}};
    // What the undamaged store loads as: catchUp is 1 because the fire is restored burning, and
    // smoke is 0 because it is not stored. Each case below differs from this in the damaged field
    // alone, apart from an unlit fire.
    const Snapshot restored{3000, 0.5, 0, 1, 0.4, 0, 1.0, 0.3, 20, true, false};
    struct Case {
        const char* key;
        QJsonValue value;
        Snapshot expected;
    };
    // Copies the restored state and replaces one field, picked by a pointer to member, so a case
    // states just its difference.
    auto with = [&](auto field, auto value) {
        Snapshot s = restored;
        s.*field = value;
        return s;
    };
    Snapshot notLit = with(&Snapshot::lit, false);
    // A fire that loads unlit has no flames, so its catchUp falls to 0 together with lit.
    notLit.catchUp = 0;
    // The bad ember rows expect the unchanged state because the default, 0, is also the value in
    // the good store. The stamp rows expect it because no replay takes place.
    const Case cases[] = {
        {"fuel", -5.0, with(&Snapshot::fuel, 1800.0)},
        {"fuel", 1e300, with(&Snapshot::fuel, 1800.0)},
        {"fuel", QStringLiteral("lots"), with(&Snapshot::fuel, 1800.0)},
        {"fuel", QJsonValue::Null, with(&Snapshot::fuel, 1800.0)},
        {"lit", QStringLiteral("yes"), notLit},
        {"lit", 1.0, notLit},
        {"warmth", 7.0, with(&Snapshot::warmth, 0.0)},
        {"warmth", -0.1, with(&Snapshot::warmth, 0.0)},
        {"ember", -1.0, restored},
        {"ember", 1e9, restored},
        {"char", 2.0, with(&Snapshot::charAmt, 0.0)},
        {"frostAmount", QStringLiteral("x"), with(&Snapshot::frost, 0.65)},
        {"frostAmount", 3.0, with(&Snapshot::frost, 0.65)},
        {"frostAmount", -1.0, with(&Snapshot::frost, 0.65)},
        {"mistAmount", -1.0, with(&Snapshot::mist, 0.0)},
        {"mistAmount", QJsonArray{1}, with(&Snapshot::mist, 0.0)},
        {"speed", 1e300, with(&Snapshot::speed, 1.0)},
        {"speed", QJsonValue::Null, with(&Snapshot::speed, 1.0)},
        {"frost", QStringLiteral("off"), with(&Snapshot::frostEnabled, true)},
        // Save stamps that cannot be trusted give no replay.
        {"savedAt", epoch + 86400 * 365, restored},
        {"savedAt", -epoch, restored},
        {"savedAt", QStringLiteral("yesterday"), restored},
        {"savedAt", 1e300, restored},
    };
    for (const Case& c : cases) {
        // The value is wrapped in an array because a QJsonDocument holds an array or an object at
        // the top, not a bare value.
        SCOPED_TRACE(std::string(c.key) + " = " + QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        QTemporaryDir dir;
        QJsonObject state = good;
        state.insert(QString::fromLatin1(c.key), c.value);
        const QString path = dir.filePath(QStringLiteral("d.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(state).toJson());
        f.close();

        Defaults file(path);
        FireModel m(file, clock);
        EXPECT_EQ(m.load().steps, 0);
        EXPECT_EQ(snap(m), c.expected);
        // The bad value is replaced, and the fire goes on.
        EXPECT_EQ(file.doubleValue(QStringLiteral("savedAt")), epoch);
        EXPECT_EQ(file.doubleValue(QStringLiteral("fuel")), c.expected.fuel);
        // At speed 20 the 200 ticks burn 200 s of fuel, so 3000 falls to 2800. Where the speed
        // fell back to 1 they burn 10 s. The smallest restored fuel, 1800, outlasts both, so the
        // straight subtraction below holds.
        const double fuel = m.fuel;
        for (int i = 0; i < 200; ++i)
            m.advance(0.05 * m.speed());
        for (double v : {m.fuel, m.warmth, m.ember, m.catchUp, m.charAmt, m.smoke, m.frost, m.mist})
            EXPECT_TRUE(std::isfinite(v));
        if (m.lit) {
            EXPECT_NEAR(m.fuel, fuel - 200 * 0.05 * m.speed(), 1e-9);
        }
    }
}

// A load replays at most 48 hours, in steps of 10 s with a shorter last one: 172800 / 10 gives
// 17280 steps, and 25 s gives three. A clock set back replays nothing.
TEST_F(FireModelTest, ReplaysTheAbsenceInStepsOfTenRealSeconds)
{
    struct Case {
        const char* name;
        double away, seconds;
        int steps;
    };
    const Case cases[] = {
        {"three days away replays 48 hours", 3 * 86400, 172800, 17280},
        {"exactly 48 hours", 172800, 172800, 17280},
        {"25 s: 10, 10 and 5", 25, 25, 3},
        {"a moment", 0.25, 0.25, 1},
        {"no time", 0, 0, 0},
        {"clock set back", -3600, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two logs burning at 120×: the replay runs in real seconds nonetheless.
        Defaults file;
        ManualClock wall(epoch);
        FireModel before(file, wall);
        apply(before, {.fuel = 3600, .lit = true, .catchUp = 0.2, .charAmt = 0.1});
        // Besides setting the speed, this is the save that load() reads below; it stamps the file
        // with the starting time.
        before.setSpeed(120);

        Defaults reference;
        FireModel expected(reference, wall);
        // The reference starts with catchUp 1, not the saved 0.2, since that is how a burning fire
        // is restored before the replay begins.
        apply(expected, {.fuel = 3600, .lit = true, .catchUp = 1, .charAmt = 0.1});
        expected.setSpeed(120);
        double left = c.seconds;
        // The reference must take the very same steps as the replay. The states are compared
        // exactly, and rates that are clamped or depend on the current level give different
        // results for different step lengths.
        while (left > 0) {
            const double step = std::min(10.0, left);
            expected.advance(step);
            left -= step;
        }

        wall.set(epoch + c.away);
        FireModel after(file, wall);
        const FireModel::Replay replay = after.load();
        EXPECT_EQ(replay.steps, c.steps);
        EXPECT_EQ(replay.seconds, c.seconds);
        EXPECT_EQ(snap(after), snap(expected));
        // The replayed state is written, stamped now.
        EXPECT_EQ(file.doubleValue(QStringLiteral("fuel")), after.fuel);
        // The stamp moves to the current time even when the clock was set back, so a load never
        // leaves a stamp in the future.
        EXPECT_EQ(file.doubleValue(QStringLiteral("savedAt")), epoch + c.away);
    }
}

// The 48 hours replayed are far more than needed: wood and embers last 5760 s, which leaves over
// 46 hours of cold. Frost and mist are clamped at 2.45, so exact comparisons hold.
TEST_F(FireModelTest, ThreeDaysAwayBurnsOutAndFreezesTheGlass)
{
    apply(model, {.fuel = 5400, .lit = true, .catchUp = 1});
    model.warmth = 1;
    model.frost = 0;
    model.save();
    clock.advance(3 * 86400);
    FireModel later(store, clock);
    later.load();
    EXPECT_FALSE(later.lit);
    EXPECT_EQ(later.fuel, 0);
    EXPECT_EQ(later.warmth, 0);
    EXPECT_EQ(later.frost, 2.45);
    EXPECT_EQ(later.mist, 2.45);
}

TEST_F(FireModelTest, AReplayIsNotReplayedAgainAfterAnEarlyStop)
{
    apply(model, {.fuel = 3000, .lit = true, .catchUp = 1});
    model.save();
    clock.advance(1000);
    {
        FireModel first(store, clock);
        first.load();
        EXPECT_EQ(first.fuel, 2000);
        // Stopped before any other save.
    }
    clock.advance(100);
    FireModel second(store, clock);
    // The number of seconds is the telling check: had the first load left the old state and stamp
    // in place, this would be 1100, yet the fuel would still come to 1900. A new state with the
    // old stamp would burn 1100 s from 2000 and leave 900.
    EXPECT_EQ(second.load().seconds, 100);
    EXPECT_EQ(second.fuel, 1900);
}

TEST_F(FireModelTest, APeriodicSaveWritesOnlyChangesAndAFireAtRestReplaysToItself)
{
    model.save();
    const double saved = clock.now();
    clock.advance(15);
    // Nothing changed: nothing written.
    EXPECT_FALSE(model.saveChanges());
    EXPECT_EQ(store.doubleValue(QStringLiteral("savedAt")), saved);
    // A change is written, stamped.
    model.fuel -= 1;
    EXPECT_TRUE(model.saveChanges());
    EXPECT_EQ(store.doubleValue(QStringLiteral("savedAt")), clock.now());
    EXPECT_EQ(store.doubleValue(QStringLiteral("fuel")), model.fuel);

    // A fire out long enough comes to rest: the room cold, the glass at its fullest. Its
    // stamp then stays where its state last changed...
    for (int i = 0; i < 3000; ++i) {
        model.advance(15);
        clock.advance(15);
        model.saveChanges();
    }
    const double stamp = *store.doubleValue(QStringLiteral("savedAt"));
    model.advance(15);
    clock.advance(15);
    EXPECT_FALSE(model.saveChanges());
    EXPECT_EQ(store.doubleValue(QStringLiteral("savedAt")), stamp);
    // The time 15 s ago is that of the loop's last save, so an older stamp proves that saving had
    // stopped before the loop ended.
    EXPECT_LT(stamp, clock.now() - 15);
    // ...and the replay from that stamp, however much longer, comes to the same state.
    clock.advance(3600);
    FireModel again(store, clock);
    again.load();
    EXPECT_EQ(again.fuel, model.fuel);
    EXPECT_FALSE(again.lit);
    EXPECT_EQ(again.warmth, model.warmth);
    EXPECT_EQ(again.frost, model.frost);
    EXPECT_EQ(again.mist, model.mist);
    EXPECT_EQ(again.ember, model.ember);
    EXPECT_EQ(again.charAmt, model.charAmt);
}

// A fire run the way the tick runs it (a step a second), saved every 15 s to a file for half
// an hour: how often the file is written, and what a kill at any of those moments would lose.
TEST(FireModelSaving, AFireThatIsOutIsWrittenOnlyWhenTheNextLaunchWouldNotReplayIt)
{
    // The bounds fewest and most apply to writes made after launch. A row with 0 and 0 demands
    // that the file is never touched again.
    struct Case {
        const char* name;
        Given given;
        double warmth, frost, mist, speed;
        int fewest, most;  // writes by the periodic saves
    };
    // At one save every 15 s, 120 saves cover 1800 s. The burning row has 3000 s of wood, so it
    // burns throughout and must be written at each save.
    constexpr int saves = 120;
    const Case cases[] = {
        // The glass keeps frosting and misting over for twenty minutes: the replay does the same.
        {"out in a cold room", {.fuel = 1800}, 0, 0.65, 0, 1, 0, 0},
        {"out, the glass thick already", {.fuel = 0}, 0, 1.9, 1.2, 1, 0, 0},
        // The replay's coarser steps cross the warmth's thresholds late: written while it strays.
        {"out, the room still warm", {.fuel = 900}, 1, 0.2, 0.3, 1, 0, 8},
        // The replay runs in real seconds: time sped up is written until the glass is full.
        {"out at time speed 20", {.fuel = 1800}, 0, 0.65, 0, 20, 2, 8},
        {"burning", {.fuel = 3000, .lit = true, .catchUp = 1}, 0.8, 0.2, 0, 1, saves, saves},
    };
    // As in the program: with an event loop the store batches, and each save is one write.
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so both are locals that outlive it. The
    // name is an array rather than a literal because argv needs writable characters.
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        Defaults store(path);
        ManualClock clock{epoch};
        FireModel model(store, clock);
        apply(model, c.given);
        model.warmth = c.warmth;
        model.frost = c.frost;
        model.mist = c.mist;
        model.setSpeed(c.speed);  // saves, as the launch does
        // The count is taken after the launch save, so the bounds below cover the periodic saves
        // alone.
        const int atLaunch = store.writes();
        ASSERT_GT(atLaunch, 0);
        for (int i = 1; i <= saves * 15; ++i) {
            clock.advance(1);
            // The clock moves one real second while the fire moves speed seconds. At speed 20 a
            // replay therefore falls behind by 19 s of fire time for each second, and new writes
            // are needed.
            model.advance(model.speed());
            if (i % 15 != 0)
                continue;
            model.saveChanges();
            // Killed now: the next launch reads the file and replays from its stamp.
            const auto file = Defaults::readOnly(path);
            ASSERT_TRUE(file);
            FireModel next(*file, clock);
            next.load();
            // Whether the fire is lit has to match exactly, and a mismatch ends the test. The
            // levels may differ by up to replaySlack, since the replay takes 10 s steps where the
            // running fire takes one-second ones.
            ASSERT_EQ(next.lit, model.lit) << "at " << i << " s";
            EXPECT_NEAR(next.fuel, model.fuel, FireModel::replaySlack) << "at " << i << " s";
            EXPECT_NEAR(next.warmth, model.warmth, FireModel::replaySlack) << "at " << i << " s";
            EXPECT_NEAR(next.frost, model.frost, FireModel::replaySlack) << "at " << i << " s";
            EXPECT_NEAR(next.mist, model.mist, FireModel::replaySlack) << "at " << i << " s";
        }
        // The lower bound matters as much as the upper: at speed 20 or while burning, too few
        // writes would mean that saves were skipped which the next launch needs.
        EXPECT_GE(store.writes() - atLaunch, c.fewest);
        EXPECT_LE(store.writes() - atLaunch, c.most);
    }
}
