#include "TestDisplay.h"

#include "platform/Screens.h"
#include "platform/x11/WindowList.h"
#include "platform/x11/WindowRoles.h"

#include <algorithm>
#include <set>
#include <unistd.h>

namespace {

const WindowInfo* find(const std::vector<WindowInfo>& list, uint32_t number)
{
    for (const WindowInfo& info : list)
        if (info.number == number)
            return &info;
    return nullptr;
}

int indexOf(const std::vector<WindowInfo>& list, uint32_t number)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].number == number)
            return int(i);
    return -1;
}

// The test screen is the first screen and starts at the origin: window-server coordinates
// are the root window's.
QRectF serverRect(const QRect& root)
{
    return Screens::space().serverFromQt(QRectF(root));
}

} // namespace

TEST_F(X11Test, WindowListGivesPlacedWindowsFrontMostFirstWithTheirFrames)
{
    ForeignClient& client = ForeignClient::shared();
    const xcb_window_t back = client.create({QRect(100, 100, 400, 300)});
    const xcb_window_t middle = client.create({QRect(300, 200, 500, 350)});
    const xcb_window_t front = client.create({QRect(700, 150, 300, 250)});

    const std::vector<WindowInfo> list = X11WindowList::shared().onScreenWindows();
    ASSERT_GE(indexOf(list, front), 0);
    EXPECT_LT(indexOf(list, front), indexOf(list, middle));
    EXPECT_LT(indexOf(list, middle), indexOf(list, back));

    std::set<uint32_t> numbers;
    for (const WindowInfo& info : list)
        numbers.insert(info.number);
    EXPECT_EQ(numbers.size(), list.size());

    for (xcb_window_t window : {back, middle, front}) {
        const WindowInfo* info = find(list, window);
        ASSERT_TRUE(info);
        // The frame with the window manager's decorations, where the frame was asked to go.
        const QRect frame = client.frameOf(window);
        EXPECT_EQ(info->bounds, serverRect(frame));
        EXPECT_GT(frame.height(), 0);
        EXPECT_EQ(info->layer, WindowLayer::normal);
        EXPECT_EQ(info->ownerPid, 4242);
        EXPECT_EQ(info->ownerName, QStringLiteral("Foreign"));
        EXPECT_DOUBLE_EQ(info->alpha, 1.0);
    }
    EXPECT_EQ(find(list, back)->bounds.topLeft(), QPointF(100, 100));

    // Minimised, it leaves the list.
    ASSERT_TRUE(TestDisplay::run({"xdotool", "windowminimize", "--sync", QString::number(middle)}));
    EXPECT_TRUE(TestDisplay::waitFor(
        [&] { return !find(X11WindowList::shared().onScreenWindows(), middle); }));
    const std::vector<WindowInfo> after = X11WindowList::shared().onScreenWindows();
    EXPECT_TRUE(find(after, back));
    EXPECT_TRUE(find(after, front));

    // On another workspace, it leaves the list too.
    ASSERT_TRUE(TestDisplay::run({"wmctrl", "-i", "-r", QString::number(front), "-t", "2"}));
    EXPECT_TRUE(TestDisplay::waitFor(
        [&] { return !find(X11WindowList::shared().onScreenWindows(), front); }));
    EXPECT_TRUE(find(X11WindowList::shared().onScreenWindows(), back));
}

TEST_F(X11Test, WindowListShowsDocksAsTheDockAndTopPanelsAsTheMenuBar)
{
    ForeignClient& client = ForeignClient::shared();
    ForeignClient::Options dockOptions(QRect(460, 1020, 1000, 60));
    dockOptions.type = "_NET_WM_WINDOW_TYPE_DOCK";
    dockOptions.wmClass = QByteArray("plank\0Plank", 11);
    dockOptions.strut = {0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 460, 1459};
    const xcb_window_t dock = client.create(dockOptions);
    ForeignClient::Options panelOptions(QRect(0, 0, 1920, 28));
    panelOptions.type = "_NET_WM_WINDOW_TYPE_DOCK";
    panelOptions.wmClass = QByteArray("panel\0Panel", 11);
    panelOptions.strut = {0, 0, 28, 0, 0, 0, 0, 0, 0, 1919, 0, 0};
    const xcb_window_t panel = client.create(panelOptions);
    ForeignClient::Options opacity(QRect(200, 300, 400, 300));
    const xcb_window_t faded = client.create(opacity);
    const uint32_t half = 0x7FFFFFFFu;
    xcb_change_property(client.connection(), XCB_PROP_MODE_REPLACE, faded,
                        client.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &half);
    xcb_flush(client.connection());
    TestDisplay::settle(100);

    const std::vector<WindowInfo> list = X11WindowList::shared().onScreenWindows();
    const WindowInfo* dockInfo = find(list, dock);
    ASSERT_TRUE(dockInfo);
    EXPECT_EQ(dockInfo->layer, WindowLayer::dock);
    EXPECT_EQ(dockInfo->ownerName, QString::fromLatin1(dockOwnerName));
    EXPECT_EQ(dockInfo->bounds, QRectF(460, 1020, 1000, 60));
    const WindowInfo* panelInfo = find(list, panel);
    ASSERT_TRUE(panelInfo);
    EXPECT_EQ(panelInfo->layer, WindowLayer::mainMenu);
    EXPECT_EQ(panelInfo->ownerName, QStringLiteral("Panel"));
    const WindowInfo* fadedInfo = find(list, faded);
    ASSERT_TRUE(fadedInfo);
    EXPECT_NEAR(fadedInfo->alpha, 0.5, 1e-6);

    // The work area leaves the panels out: the visible frame in both coordinate systems.
    ASSERT_TRUE(TestDisplay::waitFor([] {
        const auto screens = Screens::all();
        return !screens.empty() && screens[0].visibleFrame.height() == 1080 - 60 - 28;
    }));
    const ScreenInfo screen = Screens::all().front();
    EXPECT_EQ(screen.frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(screen.serverFrame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(screen.visibleFrame, QRectF(0, 60, 1920, 992));
    EXPECT_EQ(screen.serverVisibleFrame, QRectF(0, 28, 1920, 992));
}

TEST_F(X11Test, WindowListLeavesOutDesktopWindowsAndGivesOurOwnWithOurPid)
{
    ClickWindow desktop(QRect(0, 0, 1920, 1080));
    WindowRoles::apply(&desktop, WindowLevel::desktop);
    ClickWindow overlay(QRect(0, 0, 1920, 1080));
    WindowRoles::apply(&overlay, WindowLevel::overlay);
    ClickWindow hotspot(QRect(0, 0, 1920, 1080));
    WindowRoles::apply(&hotspot, WindowLevel::hotspotPanel);
    ClickWindow plain(QRect(100, 100, 300, 200));
    ASSERT_TRUE(desktop.showAndWait());
    ASSERT_TRUE(overlay.showAndWait());
    ASSERT_TRUE(hotspot.showAndWait());
    ASSERT_TRUE(plain.showAndWait());
    ForeignClient::Options otherDesktop(QRect(0, 0, 1920, 1080));
    otherDesktop.type = "_NET_WM_WINDOW_TYPE_DESKTOP";
    const xcb_window_t fileManager = ForeignClient::shared().create(otherDesktop);

    std::vector<WindowInfo> list;
    ASSERT_TRUE(TestDisplay::waitFor([&] {
        list = X11WindowList::shared().onScreenWindows();
        return find(list, uint32_t(overlay.winId())) && find(list, uint32_t(plain.winId()));
    }));
    EXPECT_FALSE(find(list, uint32_t(desktop.winId())));
    EXPECT_FALSE(find(list, uint32_t(hotspot.winId())));
    EXPECT_FALSE(find(list, fileManager));
    // Our overlay is a dock kept above: it comes back as the Dock, with our process.
    const WindowInfo* overlayInfo = find(list, uint32_t(overlay.winId()));
    EXPECT_EQ(overlayInfo->ownerPid, getpid());
    EXPECT_EQ(overlayInfo->layer, WindowLayer::dock);
    EXPECT_EQ(overlayInfo->bounds, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(find(list, uint32_t(plain.winId()))->layer, WindowLayer::normal);
    EXPECT_LT(indexOf(list, uint32_t(overlay.winId())), indexOf(list, uint32_t(plain.winId())));
}
