// The screen overlay as the controller drives it: what the tick's parameters set on the
// view and the snow field, the frost calls, snowballs and the fire's callbacks.
#include "shell/OverlayPanel.h"

#include "GpuTestSupport.h"
#include "overlay/FrostOverlay.h"
#include "platform/Screens.h"
#include "platform/x11/DesktopEvents.h"

#include <QGuiApplication>

using namespace gputest;

namespace {

ScreenInfo firstScreen()
{
    const std::vector<ScreenInfo> screens = Screens::all();
    EXPECT_FALSE(screens.empty());
    return screens.empty() ? ScreenInfo {} : screens.front();
}

} // namespace

TEST(OverlayPanel, TheTicksParametersReachTheViewAndTheSnow)
{
    FakeDesktopEvents events;
    events.compositing = true;
    OverlayPanel panel(firstScreen(), &events);
    FrostView& v = panel.window().frostView();
    EXPECT_EQ(panel.frame(), firstScreen().frame);

    OverlayParams p;
    p.level = 1.25;
    p.effect = ScreenEffect::snow;
    p.misty = false;
    p.fireflyAmount = 0.85;
    p.snowRate = 0.6;
    p.amount = 1.8;
    p.snowMelt = 0.07;
    p.glowPos = QPointF(300, 900);
    p.glow = 0.8;
    p.fireTarget = QRectF(250, 880, 112, 60);
    p.fireLit = true;
    panel.apply(p);
    EXPECT_FLOAT_EQ(v.level, 1.25f);
    EXPECT_EQ(v.effect(), ScreenEffect::snow);
    EXPECT_FLOAT_EQ(v.fireflyAmount, 0.85f);
    EXPECT_FLOAT_EQ(v.snowRate, 0.6f);
    EXPECT_FLOAT_EQ(v.amount, 1.8f);
    EXPECT_FLOAT_EQ(v.snowMelt, 0.07f);
    EXPECT_EQ(v.glowPos, QPointF(300, 900));
    EXPECT_FLOAT_EQ(v.glow, 0.8f);
    EXPECT_EQ(v.snow().fireTarget, QRectF(250, 880, 112, 60));
    EXPECT_TRUE(v.snow().fireLit);
    EXPECT_TRUE(panel.snowActive());

    // The fire off this screen: no glow, its last place kept; no target.
    p.glowPos.reset();
    p.fireTarget.reset();
    p.effect = ScreenEffect::petals;
    p.misty = true;
    panel.apply(p);
    EXPECT_EQ(v.glow, 0);
    EXPECT_EQ(v.glowPos, QPointF(300, 900));
    EXPECT_FALSE(v.snow().fireTarget);
    EXPECT_EQ(panel.effect(), ScreenEffect::petals);
    EXPECT_TRUE(v.misty);

    panel.setSteadyGlow(true);
    EXPECT_TRUE(v.steadyGlow);
    panel.setPreferredFramesPerSecond(10);
    EXPECT_EQ(panel.preferredFramesPerSecond(), 10);
    panel.setPaused(true);
    EXPECT_TRUE(panel.isPaused());
    std::vector<SnowSurface> surfaces(1);
    surfaces[0].id = 4;
    surfaces[0].rect = QRectF(10, 100, 300, 200);
    surfaces[0].spans = { { 12, 308 } };
    panel.setSurfaces(surfaces);
    EXPECT_EQ(v.surfaces, surfaces);
}

TEST(OverlayPanel, FrostCallsWaitForTheRendererAndSnowCallsReachTheField)
{
    FakeDesktopEvents events;
    events.compositing = true;
    OverlayPanel panel(firstScreen(), &events);
    FrostView& v = panel.window().frostView();
    // No frame yet: no renderer to wipe.
    EXPECT_FALSE(panel.wipe(QPointF(10, 10), QPointF(40, 10)));
    EXPECT_FALSE(panel.hasWipes());
    panel.refreeze(0.05, 0.03);
    panel.clearWipes();

    panel.orderFront();
    ASSERT_TRUE(spinUntil([&] { return v.renderer() != nullptr; }));
    EXPECT_TRUE(panel.wipe(QPointF(10, 10), QPointF(40, 10)));
    EXPECT_TRUE(panel.hasWipes());
    panel.refreeze(10, 1);
    EXPECT_FALSE(panel.hasWipes());
    EXPECT_TRUE(panel.wipe(QPointF(10, 10), QPointF(40, 10)));
    panel.clearWipes();
    EXPECT_FALSE(panel.hasWipes());

    // A workspace switch: windows that vanish keep their snow a while.
    v.snow().step(0.1f, 0, 0, {});
    panel.startSpaceGrace(1.5);
    EXPECT_FLOAT_EQ(v.snow().quietUntil, v.snow().t() + 1.5f);

    EXPECT_FALSE(panel.holdsBall());
    EXPECT_FALSE(panel.ballsOrSteam());
    v.snow().puffs().push_back({});
    EXPECT_TRUE(panel.ballsOrSteam());
    v.snow().puffs().clear();
    v.snow().held = SnowField::Ball {};
    EXPECT_TRUE(panel.holdsBall());
    EXPECT_TRUE(panel.ballsOrSteam());
    v.snow().held.reset();

    float hissed = 0;
    bool wasLit = false;
    panel.setFireCallbacks([&](float radius, bool lit) { hissed = radius, wasLit = lit; },
                           [](QPointF p) { return p.x() > 100; });
    ASSERT_TRUE(v.snow().onFire && v.snow().fireVisible);
    v.snow().onFire(12, true);
    EXPECT_EQ(hissed, 12);
    EXPECT_TRUE(wasLit);
    EXPECT_TRUE(v.snow().fireVisible(QPointF(150, 0)));
    EXPECT_FALSE(v.snow().fireVisible(QPointF(50, 0)));

    // Snow deep enough for a ball, as the poll asks.
    std::vector<SnowSurface> surfaces(1);
    surfaces[0].id = 4;
    surfaces[0].rect = QRectF(10, 100, 300, 200);
    surfaces[0].spans = { { 12, 308 } };
    v.snow().step(0.01f, 0, 0, surfaces);
    SnowField::Pile* pile = v.snow().pile(4);
    ASSERT_TRUE(pile);
    std::fill(pile->h.begin(), pile->h.end(), 4.0f);
    EXPECT_DOUBLE_EQ(panel.snowDepth(QPointF(150, 97)), 4.0);
    panel.orderOut();
}

TEST(OverlayPanel, HeldBackWithoutACompositingManagerItCountsAsDrawing)
{
    FakeDesktopEvents events;
    events.compositing = false;
    OverlayPanel panel(firstScreen(), &events);
    panel.orderFront();
    EXPECT_FALSE(panel.window().isVisible());
    EXPECT_GE(panel.lastDraw(), panel.window().frostView().lastDraw());
    // The mouse flag is written through, once per change.
    EXPECT_TRUE(panel.ignoresMouse());
    panel.setIgnoresMouse(false);
    EXPECT_FALSE(panel.ignoresMouse());
    panel.setIgnoresMouse(true);
    EXPECT_TRUE(panel.ignoresMouse());
    emit events.compositingChanged(true);
    EXPECT_TRUE(panel.window().isVisible());
    panel.orderOut();
    EXPECT_FALSE(panel.window().isVisible());
}
