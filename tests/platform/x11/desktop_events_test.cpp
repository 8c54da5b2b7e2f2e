/*
 * Checks how desktop events, pointer readings and selection changes are reported, with real input
 * on the private X server. xdotool and wmctrl move, click, type and switch workspaces, while
 * ForeignClient plays the compositing manager and the tray. Lambdas connected to the signals
 * record what arrives: waitFor waits for what must come, and settle then leaves time for what must
 * not. Expected global positions count y from the bottom of a screen 1080 high, so server y 400 is
 * global y 680. The server is shared by the tests, so each one puts back the buttons, keys,
 * workspace and selections it changed.
 */
#include "TestDisplay.h"

#include "platform/Screens.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/SelectionWatch.h"
#include "platform/x11/WindowRoles.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <iostream>


namespace {

// xdotool is given whole pixels; the fraction is cut off, so 450.9 becomes "450".
QString number(double v)
{
    return QString::number(int(v));
}

// Moves the pointer to Qt coordinates (the X screen's own on this single-screen display).
void moveTo(QPointF qt)
{
    TestDisplay::run({"xdotool", "mousemove", number(qt.x()), number(qt.y())});
    const QPointF global = Screens::space().globalFromQt(qt);
    // Returns once X11Pointer reads the new place, so a following click or reading does not use
    // the old one. The result is not checked: a position that never matches costs the 4 s and the
    // test goes on.
    TestDisplay::waitFor([&] { return X11Pointer::shared().state().location == global; });
}

// Presses and releases button 1. When this returns the events may still be on their way, so
// callers wait for their effect.
void clickAt(QPointF qt)
{
    moveTo(qt);
    TestDisplay::run({"xdotool", "click", "1"});
}

} // namespace

TEST_F(X11Test, WorkspaceSwitchFiresTheNotificationOnce)
{
    X11DesktopEvents events(TestDisplay::name());
    ASSERT_TRUE(events.isConnected());
    int changes = 0;
    QObject::connect(&events, &DesktopEvents::workspaceChanged, [&] { ++changes; });
    TestDisplay::settle(100);

    // Workspaces count from 0. The test relies on workspace 1 not being the one shown at the
    // start, or there would be no change to report.
    ASSERT_TRUE(TestDisplay::run({"wmctrl", "-s", "1"}));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return changes >= 1; }));
    // Waiting for one change alone would let a second, doubled signal slip by; the extra 300 ms
    // give it time to show.
    TestDisplay::settle(300);
    EXPECT_EQ(changes, 1);

    // Asking for the workspace already shown changes nothing.
    ASSERT_TRUE(TestDisplay::run({"wmctrl", "-s", "1"}));
    TestDisplay::settle(300);
    EXPECT_EQ(changes, 1);

    // The second real change, asked for through another tool, and it also leaves the display on
    // workspace 0 for the tests that follow.
    ASSERT_TRUE(TestDisplay::run({"xdotool", "set_desktop", "0"}));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return changes == 2; }));
    TestDisplay::settle(300);
    EXPECT_EQ(changes, 2);
}

TEST_F(X11Test, CompositingManagerComingAndGoingIsSignalled)
{
    X11DesktopEvents events(TestDisplay::name());
    std::vector<bool> seen;
    QObject::connect(&events, &DesktopEvents::compositingChanged,
                     [&](bool active) { seen.push_back(active); });
    // Holds only if no earlier test left the compositing selection owned.
    EXPECT_FALSE(events.compositingActive());

    ForeignClient::shared().setCompositing(true);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return seen.size() == 1; }));
    EXPECT_TRUE(events.compositingActive());
    // A second instance sees it at once.
    EXPECT_TRUE(X11DesktopEvents(TestDisplay::name()).compositingActive());

    // Gives the signal for going and also frees the selection for the next test.
    ForeignClient::shared().setCompositing(false);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(events.compositingActive());
}

TEST_F(X11Test, AWatchedWindowIsUnmappedTheMomentTheCompositingManagerGoes)
{
    X11DesktopEvents events(TestDisplay::name());
    ForeignClient::shared().setCompositing(true);
    ASSERT_TRUE(TestDisplay::waitFor([&] { return events.compositingActive(); }));
    QWindow window;
    // Bypassing the window manager puts the window straight under the root without a frame, so
    // whether it is viewable depends on its own mapping and not on openbox.
    window.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    window.setGeometry(40, 40, 120, 80);
    window.show();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window.isExposed(); }));
    events.hideWhenCompositingEnds(&window);
    // Lets ForeignClient ask the server about the window over its own connection, so the checks
    // see the real state and not what Qt believes.
    const auto id = xcb_window_t(window.winId());
    ASSERT_TRUE(ForeignClient::shared().viewable(id));

    // The main thread is busy (no Qt events run): the window still goes at once.
    ForeignClient::shared().setCompositing(false);
    QElapsedTimer waited;
    waited.start();
    // Sleeps here and does not use waitFor, which would run Qt events and so hide a dependence on
    // the main thread. Each viewable call is a fresh question to the server.
    while (ForeignClient::shared().viewable(id) && waited.elapsed() < 4000)
        QThread::msleep(2);
    EXPECT_FALSE(ForeignClient::shared().viewable(id)) << "still mapped after " << waited.elapsed() << " ms";
    std::cout << "unmapped " << waited.elapsed() << " ms after the manager went\n";

    // A forgotten window stays when the next manager goes.
    window.hide();
    TestDisplay::settle(50);
    ForeignClient::shared().setCompositing(true);
    ASSERT_TRUE(TestDisplay::waitFor([&] { return events.compositingActive(); }));
    // This show works because of the hide above: the window was unmapped without the event loop
    // running, and show does nothing on a window that Qt still takes for visible.
    window.show();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window.isExposed(); }));
    events.forgetWindow(&window);
    ForeignClient::shared().setCompositing(false);
    // Again no Qt events, the same conditions under which the watched window went away above, so
    // the two halves differ only in forgetWindow.
    QThread::msleep(300);
    EXPECT_TRUE(ForeignClient::shared().viewable(id));
    window.hide();
}

TEST_F(X11Test, PointerReadsPositionButtonsAndControl)
{
    X11Pointer& pointer = X11Pointer::shared();
    const ScreenSpace space = Screens::space();
    // The expected values below are worked out from this height, so another screen size stops the
    // test here.
    ASSERT_EQ(space.firstScreenHeight(), 1080);

    moveTo(QPointF(300, 400));
    PointerState state = pointer.state();
    // 1080 - 400 = 680 counted from the bottom. The next two lines turn (300, 680) back into (300,
    // 400), in server and in Qt coordinates, which are the same on this one screen.
    EXPECT_EQ(state.location, QPointF(300, 1080 - 400));
    EXPECT_EQ(space.serverFromGlobal(state.location), QPointF(300, 400));
    EXPECT_EQ(space.qtFromGlobal(state.location), QPointF(300, 400));
    EXPECT_EQ(state.buttons, Qt::NoButton);
    EXPECT_FALSE(state.control);

    // The button stays down after xdotool has exited, so the state can be read between separate
    // commands. Each press therefore needs its own release, or it would leak into later tests.
    TestDisplay::run({"xdotool", "mousedown", "1"});
    TestDisplay::run({"xdotool", "keydown", "Control_L"});
    // Both are read in one state: the left button and Control held together.
    state = pointer.state();
    EXPECT_EQ(state.buttons, Qt::LeftButton);
    EXPECT_TRUE(state.control);
    TestDisplay::run({"xdotool", "keyup", "Control_L"});
    TestDisplay::run({"xdotool", "mouseup", "1"});
    TestDisplay::run({"xdotool", "mousedown", "3"});
    // Control was let go before this, so the reading must show the right button alone.
    state = pointer.state();
    EXPECT_EQ(state.buttons, Qt::RightButton);
    EXPECT_FALSE(state.control);
    TestDisplay::run({"xdotool", "mouseup", "3"});
    EXPECT_EQ(pointer.state().buttons, Qt::NoButton);

    // A reading asked for ahead is the one the next read returns; asking twice asks once.
    moveTo(QPointF(500, 600));
    pointer.ask();
    pointer.ask();
    EXPECT_EQ(pointer.state().location, QPointF(500, 1080 - 600));
    moveTo(QPointF(510, 600));
    EXPECT_EQ(pointer.state().location, QPointF(510, 1080 - 600));
}

TEST_F(X11Test, GlobalMonitorSeesDesktopClicksButNotClicksOnOurWindows)
{
    X11DesktopEvents events(TestDisplay::name());
    std::vector<std::pair<char, QPointF>> seen;
    QObject::connect(&events, &DesktopEvents::leftMouseDown,
                     [&](QPointF at) { seen.emplace_back('d', at); });
    QObject::connect(&events, &DesktopEvents::leftMouseUp,
                     [&](QPointF at) { seen.emplace_back('u', at); });

    // Covers x 800 to 1199 and y 300 to 599, and the click-through window x 100 to 499 and y 600
    // to 899. The clicks at (1000, 450) and (300, 750) fall inside one each, and (1500, 900)
    // outside both.
    ClickWindow ours(QRect(800, 300, 400, 300));
    ASSERT_TRUE(ours.showAndWait());
    ClickWindow clickThrough(QRect(100, 600, 400, 300));
    WindowRoles::apply(&clickThrough, WindowLevel::overlay);
    WindowRoles::setIgnoresMouse(&clickThrough, true);
    ASSERT_TRUE(clickThrough.showAndWait());
    TestDisplay::settle(200);

    // Off until switched on.
    clickAt(QPointF(1500, 900));
    // Nothing is expected, so there is no condition to wait for; only time can show that no event
    // came.
    TestDisplay::settle(200);
    EXPECT_TRUE(seen.empty());

    events.setMouseMonitorEnabled(true);
    TestDisplay::settle(100);

    // The bare desktop (the root window): a press and a release where the pointer is.
    clickAt(QPointF(1500, 900));
    // One click makes two entries, a press and a release.
    ASSERT_TRUE(TestDisplay::waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].first, 'd');
    EXPECT_EQ(seen[1].first, 'u');
    // Global y is 1080 - 900 = 180.
    EXPECT_EQ(seen[0].second, QPointF(1500, 1080 - 900));

    // Our own window takes its click itself; the monitor does not see it.
    clickAt(QPointF(1000, 450));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return ours.presses == 1; }));
    // A click-through window of ours is looked through: the click reaches the desktop.
    clickAt(QPointF(300, 750));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return seen.size() == 4; }));
    TestDisplay::settle(200);
    ASSERT_EQ(seen.size(), 4u);
    // Also shows that the click on our own window was not recorded: it would stand here as (1000,
    // 630), and not as (300, 330).
    EXPECT_EQ(seen[2].second, QPointF(300, 1080 - 750));
    EXPECT_EQ(clickThrough.presses, 0);

    // Other buttons are not reported.
    moveTo(QPointF(1500, 900));
    TestDisplay::run({"xdotool", "click", "3"});
    TestDisplay::settle(200);
    EXPECT_EQ(seen.size(), 4u);

    // A press on our window dragged out to the desktop: its release is ours too.
    moveTo(QPointF(1000, 450));
    TestDisplay::run({"xdotool", "mousedown", "1"});
    // Lets our window take the press before the pointer leaves it. X then sends the release to the
    // window that got the press, even with the pointer over the desktop.
    TestDisplay::settle(200);
    moveTo(QPointF(1500, 900));
    TestDisplay::run({"xdotool", "mouseup", "1"});
    TestDisplay::settle(300);
    EXPECT_EQ(seen.size(), 4u);

    // The same click that gave two entries before must now give none.
    events.setMouseMonitorEnabled(false);
    clickAt(QPointF(1500, 900));
    TestDisplay::settle(200);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(X11Test, AnArmedPointerWatchTellsOfMotionButtonsAndControlOnce)
{
    X11DesktopEvents events(TestDisplay::name());
    ASSERT_TRUE(events.watchesPointer());
    int changes = 0;
    QObject::connect(&events, &DesktopEvents::pointerChanged, [&] { ++changes; });
    // Puts the pointer at a known place first, so that the next move is a real motion and comes
    // while the watch is not armed.
    moveTo(QPointF(500, 500));
    TestDisplay::settle(200);

    // Not armed: nothing is told.
    moveTo(QPointF(520, 510));
    TestDisplay::settle(200);
    EXPECT_EQ(changes, 0);

    // Armed: a motion tells once and disarms, however far the pointer goes on.
    events.armPointerWatch();
    EXPECT_TRUE(events.pointerWatchArmed());
    // Arming alone must not count as a change. The pause also keeps arming and motion apart.
    TestDisplay::settle(100);
    EXPECT_EQ(changes, 0);
    // The -- ends xdotool's options, so what follows is read as the distance.
    TestDisplay::run({"xdotool", "mousemove_relative", "--", "5", "3"});
    ASSERT_TRUE(TestDisplay::waitFor([&] { return changes == 1; }));
    EXPECT_FALSE(events.pointerWatchArmed());
    TestDisplay::run({"xdotool", "mousemove_relative", "--", "40", "20"});
    TestDisplay::settle(200);
    EXPECT_EQ(changes, 1);

    // Each kind of change wakes an armed watch: a button (any), Control down, Control up.
    const std::vector<QStringList> actions = {
        {"xdotool", "mousedown", "3"}, {"xdotool", "mouseup", "3"},
        {"xdotool", "keydown", "Control_L"}, {"xdotool", "keyup", "Control_L"},
    };
    // The order matters: each press is followed by its release, so nothing is held at the end, and
    // the releases are tested as changes of their own.
    for (const QStringList& action : actions) {
        SCOPED_TRACE(action.join(QLatin1Char(' ')).toStdString());
        const int before = changes;
        // Has to be done in each round, because the change before it disarmed the watch. The count
        // is compared with `before`, so one round does not depend on the total.
        events.armPointerWatch();
        TestDisplay::settle(100);
        TestDisplay::run(action);
        EXPECT_TRUE(TestDisplay::waitFor([&] { return changes == before + 1; }));
    }

    // Another key is no change of the pointer's state.
    events.armPointerWatch();
    TestDisplay::settle(100);
    const int before = changes;
    TestDisplay::run({"xdotool", "key", "a"});
    TestDisplay::settle(300);
    EXPECT_EQ(changes, before);
    // The watch is still waiting: a key that does not matter must not use up the single report.
    EXPECT_TRUE(events.pointerWatchArmed());
}

TEST_F(X11Test, ASelectionWatchTellsOfTheTrayComingAndGoing)
{
    SelectionWatch watch(SelectionWatch::trayName(), TestDisplay::name());
    ASSERT_TRUE(watch.isWatching());
    // Openbox brings no tray, so the selection is free unless an earlier test kept it.
    EXPECT_FALSE(watch.hasOwner());
    std::vector<bool> seen;
    QObject::connect(&watch, &SelectionWatch::ownerChanged, [&](bool owned) { seen.push_back(owned); });

    ForeignClient::shared().ownSelection("_NET_SYSTEM_TRAY_S0", true);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return seen.size() == 1; }));
    EXPECT_TRUE(watch.hasOwner());
    // A watch made now finds the owner.
    EXPECT_TRUE(SelectionWatch(SelectionWatch::trayName(), TestDisplay::name()).hasOwner());
    // Another selection is not told.
    ForeignClient::shared().ownSelection("_NET_SYSTEM_TRAY_S1", true);
    ForeignClient::shared().ownSelection("_NET_SYSTEM_TRAY_S1", false);

    ForeignClient::shared().ownSelection("_NET_SYSTEM_TRAY_S0", false);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return seen.size() == 2; }));
    // Time for reports too many. Had the S1 selection been told as well, `seen` would hold its
    // true and false too, and the comparison below would fail.
    TestDisplay::settle(200);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(watch.hasOwner());
}
