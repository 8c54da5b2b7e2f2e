#include "TestDisplay.h"

#include "platform/x11/WindowRoles.h"

#include <algorithm>

namespace {

bool contains(const std::vector<uint32_t>& list, uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Position in the window manager's stacking order, bottom first; -1 when absent.
int stackIndex(ForeignClient& client, xcb_window_t window)
{
    const auto list = client.stacking();
    const auto found = std::find(list.begin(), list.end(), window);
    return found == list.end() ? -1 : int(found - list.begin());
}

xcb_window_t idOf(const QWindow& window)
{
    return static_cast<xcb_window_t>(window.winId());
}

} // namespace

TEST_F(X11Test, DesktopRoleIsADesktopWindowOnEveryWorkspaceThatStaysBelow)
{
    ForeignClient& client = ForeignClient::shared();
    const xcb_window_t normal = client.create({QRect(200, 200, 400, 300)});

    ClickWindow desktop(QRect(0, 0, 800, 600));
    WindowRoles::apply(&desktop, WindowLevel::desktop);
    ASSERT_TRUE(desktop.showAndWait());
    const xcb_window_t id = idOf(desktop);

    EXPECT_EQ(client.property32(id, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{client.atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
    const auto states = client.property32(id, "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(contains(states, client.atom(state))) << state;
    // On every workspace: still shown after a switch.
    EXPECT_EQ(client.property32(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFFu});
    ASSERT_TRUE(TestDisplay::run({"wmctrl", "-s", "1"}));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return !client.viewable(normal); }));
    EXPECT_TRUE(client.viewable(id));
    ASSERT_TRUE(TestDisplay::run({"wmctrl", "-s", "0"}));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return client.viewable(normal); }));
    // Never focused: no input hint, no WM_TAKE_FOCUS.
    const auto hints = client.property32(id, "WM_HINTS");
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0] & 1);
    EXPECT_EQ(hints[1], 0u);
    EXPECT_FALSE(contains(client.property32(id, "WM_PROTOCOLS"), client.atom("WM_TAKE_FOCUS")));

    // Asked to come to the front, it still stays below the ordinary window.
    desktop.raise();
    TestDisplay::settle(200);
    EXPECT_LT(stackIndex(client, id), stackIndex(client, normal));

    // The window manager forgets states when a window is hidden; shown again, it has them.
    desktop.hide();
    TestDisplay::waitFor([&] { return stackIndex(client, id) < 0; });
    ASSERT_TRUE(desktop.showAndWait());
    TestDisplay::waitFor([&] { return stackIndex(client, id) >= 0; });
    EXPECT_TRUE(contains(client.property32(id, "_NET_WM_STATE"),
                         client.atom("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_EQ(client.property32(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFFu});
}

TEST_F(X11Test, LevelsStackDesktopHotspotNormalOverlayFireplace)
{
    ForeignClient& client = ForeignClient::shared();
    ClickWindow desktop(QRect(0, 0, 1920, 1080));
    ClickWindow hotspot(QRect(0, 0, 1920, 1080));
    ClickWindow fireplace(QRect(60, 60, 260, 200));
    ClickWindow overlay(QRect(0, 0, 1920, 1080));
    WindowRoles::apply(&desktop, WindowLevel::desktop);
    WindowRoles::apply(&hotspot, WindowLevel::hotspotPanel);
    WindowRoles::apply(&overlay, WindowLevel::overlay);
    WindowRoles::apply(&fireplace, WindowLevel::fireplace);
    EXPECT_EQ(WindowRoles::level(&hotspot), WindowLevel::hotspotPanel);

    // Shown in the least helpful order, each one on top of the stack when it comes: the
    // overlay (as when screens change and the overlays are made again) after the fireplace,
    // while no window has the focus (window managers lift a screen-sized window without
    // decorations into their full-screen layer then, unless it is a desktop or a dock).
    ASSERT_TRUE(fireplace.showAndWait());
    ASSERT_TRUE(hotspot.showAndWait());
    ASSERT_TRUE(desktop.showAndWait());
    ASSERT_TRUE(overlay.showAndWait());
    const auto index = [&](const QWindow& w) { return stackIndex(client, idOf(w)); };
    EXPECT_TRUE(TestDisplay::waitFor([&] {
        return index(desktop) >= 0 && index(desktop) < index(hotspot) &&
               index(hotspot) < index(overlay) && index(overlay) < index(fireplace);
    }));

    // An ordinary window goes between the hot-spot panel and the overlay, also when raised.
    const xcb_window_t normal = client.create({QRect(100, 100, 300, 200)});
    const auto ordered = [&] {
        const int n = stackIndex(client, normal);
        return index(desktop) >= 0 && index(desktop) < index(hotspot) && index(hotspot) < n &&
               n < index(overlay) && index(overlay) < index(fireplace);
    };
    EXPECT_TRUE(TestDisplay::waitFor(ordered));
    TestDisplay::run({"xdotool", "windowraise", QString::number(normal)});
    TestDisplay::settle(200);
    EXPECT_TRUE(ordered());
}

TEST_F(X11Test, ClickThroughLetsClicksReachTheWindowBelowUntilSwitchedOff)
{
    ForeignClient& client = ForeignClient::shared();
    ForeignClient::Options below{QRect(100, 100, 500, 400)};
    below.selectButtons = true;
    const xcb_window_t under = client.create(below);

    ClickWindow overlay(QRect(50, 50, 700, 600));
    WindowRoles::apply(&overlay, WindowLevel::overlay);
    WindowRoles::setIgnoresMouse(&overlay, true);
    EXPECT_TRUE(WindowRoles::ignoresMouse(&overlay));
    ASSERT_TRUE(overlay.showAndWait());
    TestDisplay::settle(200);

    const auto clickAt = [&](int x, int y) {
        TestDisplay::run({"xdotool", "mousemove", QString::number(x), QString::number(y), "click",
                          "1"});
    };
    const auto expectPresses = [&](int under_, int overlay_) {
        TestDisplay::waitFor(
            [&] { return client.presses(under) == under_ && overlay.presses == overlay_; }, 2000);
        EXPECT_EQ(client.presses(under), under_) << "overlay " << overlay.presses;
        EXPECT_EQ(overlay.presses, overlay_);
    };

    clickAt(300, 300);
    expectPresses(1, 0);

    WindowRoles::setIgnoresMouse(&overlay, false);
    EXPECT_FALSE(WindowRoles::ignoresMouse(&overlay));
    TestDisplay::settle(200);
    clickAt(300, 300);
    expectPresses(1, 1);

    // Switched back on at run time.
    WindowRoles::setIgnoresMouse(&overlay, true);
    TestDisplay::settle(200);
    clickAt(310, 310);
    expectPresses(2, 1);

    // Only inside the given rectangles (window points): (200, 200) to (300, 300) on screen.
    WindowRoles::setInputRegion(&overlay, {QRectF(150, 150, 100, 100)});
    TestDisplay::settle(200);
    clickAt(220, 220);
    expectPresses(2, 2);
    clickAt(400, 400);
    expectPresses(3, 2);
}

