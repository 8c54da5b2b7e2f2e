// The tick's rules, case by case.
#include "platform/Screens.h"
#include "shell/TickRules.h"

#include <gtest/gtest.h>
#include <vector>

using namespace TickRules;

TEST(TickRules, TimeStepIsCappedAtOneSecond)
{
    struct Case { double now, last, dt; };
    const Case cases[] = {
        {10.05, 10, 0.05}, {13, 10, 1}, {10, 10, 0}, {9, 10, 0}, {1e6, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(timeStep(c.now, c.last), c.dt, 1e-12) << c.now << " - " << c.last;
}

TEST(TickRules, ColdStyleByModeAndSeason)
{
    struct Case { bool lofi; Season season; ColdStyle style; };
    const Case cases[] = {
        {false, Season::winter, ColdStyle::frost},
        {false, Season::spring, ColdStyle::mist},
        {false, Season::summer, ColdStyle::none},
        {false, Season::autumn, ColdStyle::mist},
        {true, Season::winter, ColdStyle::none},
        {true, Season::spring, ColdStyle::none},
        {true, Season::summer, ColdStyle::none},
        {true, Season::autumn, ColdStyle::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coldStyle(c.lofi, c.season), c.style) << rawValue(c.season).toStdString() << " lofi " << c.lofi;
}

TEST(TickRules, OverlayEffectBySeason)
{
    EXPECT_EQ(overlayEffect(Season::winter), ScreenEffect::snow);
    EXPECT_EQ(overlayEffect(Season::spring), ScreenEffect::petals);
    EXPECT_EQ(overlayEffect(Season::summer), ScreenEffect::fireflies);
    EXPECT_EQ(overlayEffect(Season::autumn), ScreenEffect::leaves);
    EXPECT_FALSE(overlayMisty(Season::winter));
    EXPECT_TRUE(overlayMisty(Season::spring));
    EXPECT_FALSE(overlayMisty(Season::summer));
    EXPECT_TRUE(overlayMisty(Season::autumn));
}

TEST(TickRules, FrameRatesByPowerMode)
{
    struct Case { PowerMode power; int scene, brisk, winter, spring, summer, autumn; };
    const Case cases[] = {
        {PowerMode::full, 24, 30, 30, 24, 15, 24},
        {PowerMode::battery, 20, 24, 24, 24, 15, 24},
        {PowerMode::low, 15, 20, 20, 20, 15, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.power));
        EXPECT_EQ(sceneRate(c.power), c.scene);
        EXPECT_EQ(briskOverlayRate(c.power), c.brisk);
        EXPECT_EQ(overlayBaseRate(Season::winter, c.power), c.winter);
        EXPECT_EQ(overlayBaseRate(Season::spring, c.power), c.spring);
        EXPECT_EQ(overlayBaseRate(Season::summer, c.power), c.summer);
        EXPECT_EQ(overlayBaseRate(Season::autumn, c.power), c.autumn);
    }
}

TEST(TickRules, FrameRateOverridesAreSignedIntegers)
{
    struct Case { std::optional<QString> text; std::optional<int> value; };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("12"), 12},
        {QStringLiteral("+12"), 12},
        {QStringLiteral("-3"), -3},
        {QStringLiteral("0"), 0},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("007"), 7},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("+-3"), std::nullopt},
        {QStringLiteral("--3"), std::nullopt},
        {QStringLiteral(" 3"), std::nullopt},
        {QStringLiteral("3 "), std::nullopt},
        {QStringLiteral("2.5"), std::nullopt},
        {QStringLiteral("1e3"), std::nullopt},
        {QStringLiteral("fast"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("99999999999"), std::nullopt},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("-2147483648"), -2147483647 - 1},
        {QStringLiteral("\u0663"), std::nullopt},  // an Arabic-Indic digit is not decimal here
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameRateOverride(c.text), c.value) << (c.text ? c.text->toStdString() : "(absent)");
}

TEST(TickRules, SceneViewsTakeTheOverride)
{
    struct Case { bool visible; int rate; std::optional<int> override; SceneViewState state; };
    const Case cases[] = {
        {true, 24, std::nullopt, {false, 24}},
        {false, 24, std::nullopt, {true, 24}},
        {true, 24, 0, {true, 1}},      // 0 keeps the view paused, also while visible
        {true, 24, -3, {false, 1}},    // 1 or less draws once a second
        {true, 24, 1, {false, 1}},
        {true, 2, 60, {false, 60}},
        {false, 2, 60, {true, 60}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sceneViewState(c.visible, c.rate, c.override), c.state)
            << c.visible << " " << c.rate << " " << c.override.value_or(-99);
}

TEST(TickRules, RoomAndLofiRates)
{
    struct Case { bool dragging, covered, animating, panes; PowerMode power; int rate; };
    const Case cases[] = {
        {true, true, true, true, PowerMode::low, 30},
        {false, true, true, true, PowerMode::full, 2},
        {false, false, true, false, PowerMode::full, 24},
        {false, false, false, true, PowerMode::full, 24},  // panes keep 24 while nothing moves
        {false, false, false, true, PowerMode::battery, 20},
        {false, false, true, false, PowerMode::low, 15},
        {false, false, false, false, PowerMode::full, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roomRate(c.dragging, c.covered, c.animating, c.panes, c.power), c.rate);
    EXPECT_EQ(lofiRate(true, PowerMode::full), 2);
    EXPECT_EQ(lofiRate(false, PowerMode::full), 24);
    EXPECT_EQ(lofiRate(false, PowerMode::battery), 20);
    EXPECT_EQ(lofiRate(false, PowerMode::low), 15);
}

TEST(TickRules, GlassLevelFollowsTheStyleAndTheSwitch)
{
    EXPECT_EQ(glassLevel(true, ColdStyle::frost, 0.8, 0.3), 0.8);
    EXPECT_EQ(glassLevel(true, ColdStyle::mist, 0.8, 0.3), 0.3);
    EXPECT_EQ(glassLevel(true, ColdStyle::none, 0.8, 0.3), 0);
    EXPECT_EQ(glassLevel(false, ColdStyle::frost, 0.8, 0.3), 0);
}

TEST(TickRules, SnowRateMeltAndFireflies)
{
    struct Case {
        bool lofi, snowOn;
        double warmth, intensity, amount;
        const char* time;
        OverlayEffectInputs out;
    };
    const Case cases[] = {
        // Warmth 0.7 or more still snows at 0.35; 0.3 or less at the full rate.
        {false, true, 0.7, 0, 1, "day", {0.35, 0, 0}},
        {false, true, 0.95, 0, 1, "day", {0.35, 0.1, 0}},
        {false, true, 0.3, 0, 1, "day", {1, 0, 0}},
        {false, true, 0.1, 0, 1, "day", {1, 0, 0}},
        {false, true, 0.5, 0, 1, "day", {0.5, 0, 0}},
        // A lit fire at intensity 0.5 melts at 0.07; an unlit room at warmth 0.9 at 0.08.
        {false, true, 0.5, 0.5, 1, "day", {0.5, 0.07, 0}},
        {false, true, 0.9, 0, 1, "day", {0.35, 0.08, 0}},
        {false, true, 0.9, 0.05, 1, "day", {0.35, 0.08, 0}},  // 0.05 counts as no flames
        // Fireflies by time of day, times the amount.
        {false, true, 0.5, 0, 1.8, "dusk", {0.5, 0, 1.53}},
        {false, true, 0.5, 0, 1, "night", {0.5, 0, 1}},
        {false, true, 0.5, 0, 1, "sunset", {0.5, 0, 0.35}},
        {false, true, 0.5, 0, 1, "dawn", {0.5, 0, 0.15}},
        {false, true, 0.5, 0, 3, "day", {0.5, 0, 0}},
        // Lofi mode or the effect off: nothing falls and what lies melts away.
        {true, true, 0.1, 0.8, 1, "night", {0, 40, 0}},
        {false, false, 0.1, 0.8, 1, "night", {0, 40, 0}},
    };
    for (const Case& c : cases) {
        const OverlayEffectInputs in =
            overlayEffectInputs(c.lofi, c.snowOn, c.warmth, c.intensity, c.amount, QString::fromLatin1(c.time));
        SCOPED_TRACE(testing::Message() << c.lofi << c.snowOn << " w " << c.warmth << " i " << c.intensity << " " << c.time);
        EXPECT_NEAR(in.snowRate, c.out.snowRate, 1e-9);
        EXPECT_NEAR(in.melt, c.out.melt, 1e-9);
        EXPECT_NEAR(in.fireflyAmount, c.out.fireflyAmount, 1e-9);
    }
}

TEST(TickRules, OverlayFrameRates)
{
    struct Case { OverlayRateInput in; OverlayRate out; };
    auto input = [](bool active, double sinceWipe, double level, bool misty, bool balls, Season season,
                    PowerMode power, std::optional<int> override = std::nullopt) {
        OverlayRateInput in;
        in.snowActive = active;
        in.sinceWipe = sinceWipe;
        in.level = level;
        in.misty = misty;
        in.ballsOrSteam = balls;
        in.season = season;
        in.power = power;
        in.override = override;
        return in;
    };
    const Case cases[] = {
        // Particles active: the season's base, brisk right after a wipe.
        {input(true, 10, 0, false, false, Season::winter, PowerMode::full), {30, false}},
        {input(true, 10, 0, false, false, Season::summer, PowerMode::full), {15, false}},
        {input(true, 10, 0, true, false, Season::autumn, PowerMode::low), {20, false}},
        {input(true, 1, 0, false, false, Season::summer, PowerMode::battery), {24, false}},
        // Nothing active: brisk after a wipe, 10 and steady for frost, 5 otherwise.
        {input(false, 1.49, 0.5, false, false, Season::winter, PowerMode::full), {30, false}},
        {input(false, 1.5, 0.5, false, false, Season::winter, PowerMode::full), {10, true}},
        {input(false, 10, 0.5, true, false, Season::spring, PowerMode::full), {5, true}},
        {input(false, 10, 0.001, false, false, Season::winter, PowerMode::full), {5, true}},
        // Snowballs and steam: 60.
        {input(false, 10, 0, false, true, Season::winter, PowerMode::low), {60, true}},
        {input(true, 10, 0, false, true, Season::winter, PowerMode::low), {60, false}},
        // The override replaces the rate (below 2 gives 1), the steady flag stays.
        {input(true, 10, 0, false, true, Season::winter, PowerMode::full, 12), {12, false}},
        {input(false, 10, 0.5, false, false, Season::winter, PowerMode::full, 0), {1, true}},
        {input(false, 10, 0.5, false, false, Season::winter, PowerMode::full, -5), {1, true}},
        {input(false, 10, 0.5, false, false, Season::winter, PowerMode::full, 2), {2, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlayRate(c.in), c.out) << "active " << c.in.snowActive << " since " << c.in.sinceWipe
                                             << " level " << c.in.level << " season " << int(c.in.season);
}

TEST(TickRules, OverlaysAreBusyWhileTheyHaveSomethingToShow)
{
    EXPECT_FALSE(overlayBusy(std::nullopt, 0, 0, false, false));
    EXPECT_TRUE(overlayBusy(std::nullopt, 0.002, 0, false, false));
    EXPECT_TRUE(overlayBusy(std::nullopt, 0, 0.5, false, false));
    EXPECT_TRUE(overlayBusy(std::nullopt, 0, 0, true, false));
    EXPECT_TRUE(overlayBusy(std::nullopt, 0, 0, false, true));
    EXPECT_TRUE(overlayBusy(5, 1, 1, true, true));
    // TOLVEK_OVERLAY_FPS=0: every overlay stays on its last frame.
    EXPECT_FALSE(overlayBusy(0, 1, 1, true, true));
}

// The watchdog is fed tick by tick with the tick's clock and the view's last frame time.
TEST(TickRules, TheWatchdogRestartsAStalledOverlayAndLogsOncePerStall)
{
    using A = OverlayDrawAction;
    struct Tick {
        double now, lastDraw;
        bool busy = true, paused = false;
    };
    struct Case {
        const char* what;
        std::vector<Tick> ticks;
        OverlayDrawVerdict last;  // the verdict at the last tick
        int restarts;             // over all ticks
        int logged;
    };
    // Ticks every `step` seconds from `from` to `to` with the view's frame stuck at `drew`.
    const auto stuck = [](double from, double to, double step, double drew) {
        std::vector<Tick> ticks;
        for (int i = 0; from + i * step <= to + 1e-9; ++i)
            ticks.push_back({from + i * step, drew});
        return ticks;
    };
    const auto join = [](std::vector<Tick> a, const std::vector<Tick>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"idle and running: one more frame, then paused", {{100, 99, false}}, {A::clearAndPause, false}, 0, 0},
        {"idle and paused: left alone", {{100, 10, false, true}}, {A::none, false}, 0, 0},
        {"busy and paused: woken", {{100, 10, true, true}}, {A::unpause, false}, 0, 0},
        {"drawing at 20 Hz", {{100, 99.95}, {100.05, 100}, {100.1, 100.05}}, {A::none, false}, 0, 0},
        {"not drawing for 2.8 s of ticks", stuck(100, 102.8, 0.4, 99), {A::none, false}, 0, 0},
        {"not drawing for 3.2 s of ticks", stuck(100, 103.2, 0.4, 99), {A::restart, true}, 1, 1},
        {"not drawing at idle ticks (1 s): restarted at the fourth", stuck(100, 104, 1, 99), {A::restart, true}, 1, 1},
        // A loaded machine: the program stood still 5 s between ticks, and the view drew
        // a frame in each gap (which itself may have taken seconds).
        {"slow but drawing", {{100, 99}, {105, 104.9}, {110, 105.1}, {115, 111}, {120, 118}}, {A::none, false}, 0, 0},
        // The program stood still for 10 s: the view had no chance to draw, and one tick
        // after it is no stall.
        {"one long gap is no stall", {{100, 99.95}, {110, 99.95}}, {A::none, false}, 0, 0},
        {"nor are two, the view drawing in between", {{100, 99}, {110, 99}, {120, 110.5}, {130, 110.5}},
         {A::none, false}, 0, 0},
        // Three long gaps with no frame: the view had its chances.
        {"three long gaps without a frame", {{100, 99}, {110, 99}, {120, 99}, {130, 99}}, {A::restart, true}, 1, 1},
        // Just woken after a long pause: it gets its moment to draw.
        {"woken a moment ago", join({{97, 10, true, true}}, stuck(97.05, 99.5, 0.05, 10)), {A::none, false}, 0, 0},
        {"woken 3.2 s ago and not drawing", join({{97, 10, true, true}}, stuck(97.4, 100.2, 0.4, 10)),
         {A::restart, true}, 1, 1},
        // Restarted and still not drawing: again every 3 s, quietly.
        {"never drawing for 10 s", stuck(100, 110, 0.05, 99), {A::none, false}, 3, 1},
        // It drew after a restart, then stalled again: the new stall is logged.
        {"drew after the restart, then stalled",
         join(join(stuck(100, 103.2, 0.4, 99), {{103.3, 103.25}}), stuck(103.7, 106.5, 0.4, 103.25)),
         {A::restart, true}, 2, 2},
    };
    for (const Case& c : cases) {
        OverlayWatch watch;
        OverlayDrawVerdict verdict;
        int restarts = 0, logged = 0;
        for (const Tick& t : c.ticks) {
            verdict = overlayDrawVerdict(watch, t.busy, t.paused, t.now, t.lastDraw);
            restarts += verdict.action == A::restart;
            logged += verdict.log;
        }
        EXPECT_EQ(verdict, c.last) << c.what;
        EXPECT_EQ(restarts, c.restarts) << c.what;
        EXPECT_EQ(logged, c.logged) << c.what;
    }
}

TEST(TickRules, WindowListFetching)
{
    EXPECT_FALSE(windowListNeeded(false, false, false));
    EXPECT_TRUE(windowListNeeded(true, false, false));
    EXPECT_TRUE(windowListNeeded(false, true, false));
    EXPECT_TRUE(windowListNeeded(false, false, true));
    EXPECT_FALSE(fetchWindowList(false, true, 100, 0));
    EXPECT_TRUE(fetchWindowList(true, false, 100.26, 100));
    EXPECT_FALSE(fetchWindowList(true, false, 100.25, 100));
    // With the left button held, on every tick.
    EXPECT_TRUE(fetchWindowList(true, true, 100.05, 100));
}

TEST(TickRules, RefreezeRateAndGeometry)
{
    EXPECT_NEAR(refreezeRate(0.9), 0.02, 1e-12);
    EXPECT_NEAR(refreezeRate(2.4), 1.5 / 45, 1e-12);
    EXPECT_EQ(serverRect(QRectF(10, 20, 100, 50), 1080), QRectF(10, 1010, 100, 50));

    const ScreenSpace space(QRectF(0, 0, 1920, 1080));
    // A 30-point top panel and a 48-point dock at the bottom.
    const ScreenInfo screen = Screens::describe(QStringLiteral("A"), QRectF(0, 0, 1920, 1080),
                                                QRectF(0, 30, 1920, 1002), 1, space);
    EXPECT_EQ(surfaceArgs(&screen), (SurfaceArgs{30, 48}));
    EXPECT_EQ(surfaceArgs(nullptr), (SurfaceArgs{24, 0}));
}

TEST(TickRules, TheTickIsBriskWhileAnythingMovesOrTheUserWasJustThere)
{
    using A = TickRules::TickActivity;
    EXPECT_FALSE(TickRules::tickBusy(A{}));
    EXPECT_FALSE(TickRules::tickBusy(A{.sinceInput = TickRules::inputGraceSeconds}));
    struct Case {
        const char* name;
        A in;
    };
    const Case cases[] = {
        {"fire", {.fireActive = true}},
        {"window list", {.windowList = true}},
        {"overlays", {.overlaysBusy = true}},
        {"drag", {.dragging = true}},
        {"sound", {.audio = true}},
        {"pointer poll", {.pointerActive = true}},
        {"recent input", {.sinceInput = TickRules::inputGraceSeconds - 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(TickRules::tickBusy(c.in));
    }
}

TEST(TickRules, ARestingPollHasThePointerLookedAtOnceASecond)
{
    // Idle ticks fall on whole seconds and may come a few milliseconds early: each still
    // looks. Brisk ticks look once in twenty.
    const struct {
        double since;
        bool due;
    } cases[] = {{0.05, false}, {0.5, false}, {0.95, false}, {0.985, true}, {0.998, true}, {1.0, true}, {3.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        EXPECT_EQ(TickRules::pointerLookDue(100 + c.since, 100), c.due);
    }
}
