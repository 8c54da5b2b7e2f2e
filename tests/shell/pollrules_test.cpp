// The pointer poll's decisions, case by case.
#include "shell/PollRules.h"

#include <gtest/gtest.h>

using namespace PollRules;

namespace {
// A fireplace window at (1000, 300) in global coordinates, 260 x 200.
const QRectF panel(1000, 300, 260, 200);
// Offsets count from the corner with the smallest x and y. Global y grows upward, so that is the
// panel's lower left on screen, although Qt names it topLeft: inPanel(200, 40) is (1200, 340), 40
// points above the bottom edge.
QPointF inPanel(double x, double y) { return panel.topLeft() + QPointF(x, y); }
} // namespace

TEST(PollRules, TheFireplaceTakesTheMouseOverItsHotSpotsAndDuringADrag)
{
    // The rows probe the edges of neighbouring spots. The fire spans x 36 to 148 and y 0 to 60 in
    // the panel, so its corner (36, 0) still counts as fire while (150, 15) already belongs to the
    // matchbox.
    struct Case { QPointF pointer; bool dragging; PanelDecision decision; const char* what; };
    const Case cases[] = {
        {inPanel(200, 40), false, {true, Hit::pile}, "woodpile"},
        {inPanel(170, 12), false, {true, Hit::pile}, "woodpile corner"},
        {inPanel(150, 15), false, {true, Hit::matchbox}, "matchbox"},
        {inPanel(92, 30), false, {true, Hit::fire}, "fire"},
        {inPanel(36, 0), false, {true, Hit::fire}, "fire corner"},
        {inPanel(10, 190), false, {false, Hit::none}, "transparent corner"},
        {inPanel(92, 120), false, {false, Hit::none}, "above the fire"},
        {inPanel(250, 100), false, {false, Hit::none}, "beside the pile"},
        {QPointF(900, 310), false, {false, Hit::none}, "outside"},
        // The pile's rectangle reaches outside the panel nowhere: a point left of the
        // panel at the pile's offset is not the pile.
        {QPointF(1000 - 60, 340), false, {false, Hit::none}, "left of the panel"},
        // During a drag: the mouse everywhere, no highlight.
        {inPanel(200, 40), true, {true, Hit::none}, "drag over the pile"},
        {inPanel(10, 190), true, {true, Hit::none}, "drag over the corner"},
        {QPointF(10, 10), true, {true, Hit::none}, "drag far away"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fireplace(panel, c.pointer, c.dragging), c.decision) << c.what;
}

TEST(PollRules, TheRoomsHotSpotWindow)
{
    // Over the fire the outcome depends on where the press began: a button that went down
    // elsewhere means something is being carried in, so the window takes the mouse; a press begun
    // on the fire is left to pass through. A drag overrides the hot spot and clears the highlight.
    struct Case { Hit kind; bool left, downOnFire, dragging; RoomDecision decision; const char* what; };
    const Case cases[] = {
        {Hit::pile, false, false, false, {true, Hit::pile}, "basket"},
        {Hit::matchbox, false, false, false, {true, Hit::matchbox}, "matchbox"},
        {Hit::fire, false, false, false, {false, Hit::fire}, "fire, no button: clicks reach the desktop"},
        {Hit::fire, true, false, false, {true, Hit::fire}, "file dragged in over the fire"},
        {Hit::fire, true, true, false, {false, Hit::fire}, "press that began on the fire"},
        {Hit::none, false, false, false, {false, Hit::none}, "elsewhere"},
        {Hit::none, true, false, true, {true, Hit::none}, "dragging a log"},
        {Hit::pile, false, false, true, {true, Hit::none}, "dragging over the basket"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(room(c.kind, c.left, c.downOnFire, c.dragging), c.decision) << c.what;
}

TEST(PollRules, ViewPoints)
{
    // View y runs down from the frame's top edge, so it is maxY minus global y: global (150, 300)
    // gives x 150 - 100 = 50 and y 350 - 300 = 50. The last check goes back the other way.
    const QRectF frame(100, 50, 400, 300);  // global, maxY 350
    EXPECT_EQ(viewPoint(frame, QPointF(100, 350)), QPointF(0, 0));
    EXPECT_EQ(viewPoint(frame, QPointF(150, 300)), QPointF(50, 50));
    EXPECT_EQ(globalPoint(frame, QPointF(50, 50)), QPointF(150, 300));
}

TEST(PollRules, OverlaysTakeTheMouseForHeldBallsAndDeepSnow)
{
    // Builds an input in which snow alone can claim the mouse. Fields not set here keep their
    // defaults, and snowEnabled has to default to true for the depth 2 case to pass.
    auto in = [](double depth) {
        OverlayPollInput i;
        i.showsSnow = true;
        i.containsPointer = true;
        i.snowDepth = depth;
        return i;
    };
    EXPECT_EQ(overlay(in(2)), (OverlayDecision{true, true}));
    EXPECT_EQ(overlay(in(1)), (OverlayDecision{false, false}));
    // The limit itself does not count as deep: the snow must be more than 1.5.
    EXPECT_EQ(overlay(in(1.5)), (OverlayDecision{false, false}));

    // Each veto starts again from in(2), so exactly one condition differs from the input that
    // takes the mouse and a failure points at that condition.
    OverlayPollInput c = in(2);
    c.leftButtonDown = true;  // a drag already under way is left alone
    EXPECT_FALSE(overlay(c).takesMouse);
    c = in(2);
    c.roomDrag = true;
    EXPECT_FALSE(overlay(c).takesMouse);
    c = in(2);
    c.fireplaceDrag = true;
    EXPECT_FALSE(overlay(c).takesMouse);
    c = in(2);
    c.snowEnabled = false;
    EXPECT_FALSE(overlay(c).takesMouse);
    c = in(2);
    c.showsSnow = false;
    EXPECT_FALSE(overlay(c).takesMouse);
    c = in(2);
    c.containsPointer = false;
    EXPECT_FALSE(overlay(c).takesMouse);

    // A held ball keeps the mouse whatever else happens.
    OverlayPollInput held;
    held.holdsBall = true;
    held.leftButtonDown = true;
    held.roomDrag = true;
    EXPECT_EQ(overlay(held), (OverlayDecision{true, false}));
}

TEST(PollRules, ThePollRunsAt60HzWhileInteracting)
{
    // One flag is enough for the fast rate, and two together still give 60. Only the row with
    // every flag off gives 20.
    struct Case { bool roomDrag, left, deep, panelDrag, control; double hz; };
    const Case cases[] = {
        {false, false, false, false, false, 20},
        {true, false, false, false, false, 60},
        {false, true, false, false, false, 60},
        {false, false, true, false, false, 60},
        {false, false, false, true, false, 60},
        {false, false, false, false, true, 60},
        {false, true, false, false, true, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pollRate(c.roomDrag, c.left, c.deep, c.panelDrag, c.control), c.hz)
            << c.roomDrag << c.left << c.deep << c.panelDrag << c.control;
}

TEST(PollRules, WipingNeedsColdGlassAndAHeldButtonOrControl)
{
    // This input wipes through control alone. The checks below first swap control for the button,
    // then break one condition at a time.
    WipeInput base;
    base.coldShows = true;
    base.level = 0.5;
    base.control = true;
    base.overOverlay = true;
    EXPECT_TRUE(wipes(base));
    WipeInput c = base;
    c.control = false;
    EXPECT_FALSE(wipes(c));
    c.leftButtonDown = true;
    EXPECT_TRUE(wipes(c));
    // The list type is spelled out because every lambda has its own type, so a plain braced list
    // could not be deduced. Having no captures, they convert to function pointers.
    for (auto change : std::initializer_list<void (*)(WipeInput&)>{
             [](WipeInput& w) { w.frostEnabled = false; }, [](WipeInput& w) { w.coldShows = false; },
             [](WipeInput& w) { w.level = 0.01; }, [](WipeInput& w) { w.ballHeld = true; },
             [](WipeInput& w) { w.roomDrag = true; }, [](WipeInput& w) { w.fireplaceDrag = true; },
             [](WipeInput& w) { w.overOverlay = false; }}) {
        WipeInput w = base;
        change(w);
        EXPECT_FALSE(wipes(w));
    }
    // The distance must exceed half a point. The second move is about 0.508 long, just over.
    EXPECT_FALSE(wipeMoved(QPointF(0, 0), QPointF(0.3, 0.4)));  // exactly 0.5
    EXPECT_TRUE(wipeMoved(QPointF(0, 0), QPointF(0.3, 0.41)));
}

TEST(PollRules, SnowballsDouseAndHiss)
{
    // Dousing is radius / 70 + 0.12, held to at most 0.6: radius 40 would give about 0.69. It has
    // no floor at zero, as radius -20 gives about -0.17. The hiss rows fit 0.35 + radius / 50 kept
    // between 0.2 and 1, so radius 40 stops at 1 rather than 1.15.
    struct Case { float radius; double douse; float hiss; };
    const Case cases[] = {
        {20, 20.0 / 70 + 0.12, 0.75f},
        {40, 0.6, 1.0f},
        {0, 0.12, 0.35f},
        {-20, -20.0 / 70 + 0.12, 0.2f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(douseAmount(c.radius), c.douse, 1e-6) << c.radius;
        EXPECT_NEAR(hissAmplitude(c.radius), c.hiss, 1e-6) << c.radius;
    }
    EXPECT_NEAR(douseAmount(20), 0.406, 0.001);
}

TEST(PollRules, AShortClickOnTheFirePokes)
{
    // Both limits are exclusive: less than 4 points and less than 0.6 seconds. Distance is
    // measured in a straight line, so (3, 3) fails at about 4.24 although neither axis reaches 4.
    struct Case { QPointF down; double downAt; bool downOnFire; QPointF up; double upAt; bool upOnFire; bool poke; const char* what; };
    const QPointF p(500, 300);
    const Case cases[] = {
        {p, 10, true, p + QPointF(3.9, 0), 10.59, true, true, "short and close"},
        {p, 10, true, p + QPointF(4, 0), 10.1, true, false, "4 points away"},
        {p, 10, true, p + QPointF(3, 3), 10.1, true, false, "4.2 points away"},
        {p, 0, true, p, 0.6, true, false, "0.6 seconds"},
        {p, 10, false, p, 10.1, true, false, "pressed elsewhere"},
        {p, 10, true, p, 10.1, false, false, "released elsewhere"},
    };
    for (const Case& c : cases) {
        ClickPoke click;
        click.press(c.down, c.downAt, c.downOnFire);
        EXPECT_EQ(click.pressedOnFire(), c.downOnFire);
        EXPECT_EQ(click.release(c.up, c.upAt, c.upOnFire), c.poke) << c.what;
        // Release clears the press whether or not it poked, so a later release cannot reuse it.
        EXPECT_FALSE(click.pressedOnFire());
    }
    // A release without its press, and a second release, do nothing.
    ClickPoke click;
    EXPECT_FALSE(click.release(p, 1, true));
    click.press(p, 1, true);
    EXPECT_TRUE(click.release(p, 1.1, true));
    EXPECT_FALSE(click.release(p, 1.2, true));
}

TEST(PollRules, WhereTheFireIs)
{
    // The fireplace window's fire: 112 x 60 points, 36 points in from its left edge.
    EXPECT_EQ(fireplaceFireRect(panel), QRectF(1036, 300, 112, 60));
    // The point is centred across the fire, 1036 + 56, and 40 of its 60 points up from the bottom.
    EXPECT_EQ(fireplaceFirePoint(panel), QPointF(1092, 340));

    // A room on a 1920 x 1080 screen with its firebox at view (800, 600, 300, 200).
    const QRectF roomFrame(0, 0, 1920, 1080);
    const QRectF firebox(800, 600, 300, 200);
    // The firebox's lower edge is at view y 800, which becomes the smallest global y: 1080 - 800 =
    // 280.
    EXPECT_EQ(roomFireRect(roomFrame, firebox), QRectF(800, 280, 300, 200));
    // Half the width in from the left, 800 + 150, and 60 points above the firebox's lower edge, so
    // global y is 340.
    EXPECT_EQ(roomFirePoint(roomFrame, firebox), QPointF(950, 1080 - (800 - 60)));

    // Overlays: the fire in each overlay's view points, none where it does not reach.
    const QRectF left(0, 0, 1920, 1080);
    const QRectF right(1920, 0, 1280, 1024);
    // The upper edge of the fire, global y 360, becomes the view rectangle's y: 1080 - 360 = 720.
    EXPECT_EQ(fireTarget(fireplaceFireRect(panel), left), QRectF(1036, 1080 - 360, 112, 60));
    EXPECT_EQ(fireTarget(fireplaceFireRect(panel), right), std::nullopt);
    EXPECT_EQ(fireTarget(std::nullopt, left), std::nullopt);
    const QRectF straddling(1900, 100, 112, 60);
    // A fire that crosses the overlay's edge keeps its full size instead of being clipped, so its
    // x may be negative: 1900 - 1920 = -20.
    EXPECT_EQ(fireTarget(straddling, right), QRectF(-20, 1024 - 160, 112, 60));

    // A 2 x 2 square centred on the flipped point: 1080 - 300 = 780, so it runs from 779 to 781.
    EXPECT_EQ(probe(QPointF(500, 300), 1080), QRectF(499, 779, 2, 2));
}

TEST(PollRules, ThePollGoesOnOnlyWhileSomethingChangesWithoutThePointer)
{
    using A = PollRules::PollActivity;
    // With every flag at its default nothing asks for another poll. Each row below turns on a
    // single flag, which shows that any one of them is enough by itself.
    EXPECT_FALSE(PollRules::keepPolling(A{}));
    struct Case {
        const char* name;
        A in;
    };
    const Case cases[] = {
        {"left button", {.leftButtonDown = true}},
        {"control", {.control = true}},
        {"room drag", {.roomDrag = true}},
        {"fireplace drag", {.fireplaceDrag = true}},
        {"file dragged over the room", {.fileDrag = true}},
        {"snowball held", {.ballHeld = true}},
        {"snow under the pointer", {.snowUnderPointer = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(PollRules::keepPolling(c.in));
    }
}
