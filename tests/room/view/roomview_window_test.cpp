// The frame driver presenting into a window, as the room's window will drive it.
#include "RoomViewRig.h"
#include "platform/Screens.h"
#include "platform/gpu/GpuTestSupport.h"
#include "platform/x11/XConnection.h"
#include "room/RoomWindow.h"

#include <QPixmap>
#include <QScreen>
#include <QWindow>

using namespace roomtest;

TEST(RoomViewWindow, FrameDriverPresentsIntoAWindowsDrawable)
{
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    GpuSurface surface(*GPU::shared().device, &window);
    window.resize(480, 270);
    Rig rig(QStringLiteral("lodge"), QSizeF(480, 270));
    ASSERT_TRUE(rig.view);
    rig.burning();
    window.show();
    ASSERT_TRUE(gputest::spinUntil([&] { return window.isExposed(); }));

    // Nothing to draw before a painting is shown: the frame is skipped.
    surface.setDrawableSize(rig.view->drawableSize());
    EXPECT_FALSE(rig.view->draw(surface.nextDrawable()));

    rig.view->show(QStringLiteral("night"));
    EXPECT_EQ(rig.view->drawableSize(), QSize(480, 270));
    surface.setDrawableSize(rig.view->drawableSize());
    rig.media.advance(0.1);
    ASSERT_TRUE(rig.view->draw(surface.nextDrawable()));
    // The driver advanced the view by the clock's step.
    EXPECT_NEAR(rig.view->light(), 0.15 * (0.2 + 0.8 * rig.model.intensity()), 1e-4);
    GPU::shared().queue->waitUntilInFlightAtMost(0);

    // Flames show in the fire opening on the screen.
    const QRectF fire = rig.view->rect(rig.scene->layout().firebox);
    auto glows = [&] {
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (shot.size() != QSize(480, 270))
            return false;
        int flames = 0;
        for (int y = int(fire.top()); y < int(fire.bottom()); ++y)
            for (int x = int(fire.left()); x < int(fire.right()); ++x) {
                const QRgb c = shot.pixel(x, y);
                flames += qRed(c) > 200 && qBlue(c) < 110;
            }
        return flames > 20;
    };
    EXPECT_TRUE(gputest::spinUntil(glows, 3000));
    window.hide();
}

TEST(RoomViewWindow, PanesPutStraightIntoTheWindowAreTheKeptFrames)
{
    // By day with the fire out only the snow behind the panes moves. The panes composed on
    // the processor go into the window as pixels without passing through the kept frame:
    // after each such step the window must show what the kept frame holds once they are put
    // into it, everywhere, and the panes must have moved on.
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    Defaults store;
    ManualClock wall { 1.7e9 }, media { 100 };
    FireModel model { store, wall };
    model.fuel = 3000;
    model.lit = false;
    model.catchUp = 0;
    model.charAmt = 0.3;
    model.smoke = 0;
    model.frost = 0.8;
    // The economical tier composes the panes on the processor (the full one draws them whole).
    qputenv("VELMORA_DRAW_TIER", "economical");
    RoomWindow room(screens.front(), RoomScene::load(QStringLiteral("lodge")), model, nullptr, media);
    qunsetenv("VELMORA_DRAW_TIER");
    room.setPaused(true);
    RoomView& view = room.roomView();
    view.show(QStringLiteral("day"));
    view.advance(30);
    room.orderFront();
    ASSERT_TRUE(gputest::spinUntil([&] { return room.isExposed(); }));
    ASSERT_TRUE(room.drawFrame());
    GPU::shared().queue->waitUntilInFlightAtMost(0);

    int straight = 0, moved = 0;
    QImage lastPanes;
    for (int step = 0; step < 10; ++step) {
        // A little over a snow step: each frame falls in the next one.
        media.advance(1.05 / RoomView::snowStepsPerSecond);
        ASSERT_TRUE(room.drawFrame());
        GPU::shared().queue->waitUntilInFlightAtMost(0);
        // The pixels go to the X server on a connection of their own, a request a rectangle:
        // all of them taken before the screen is read.
        if (x11::XConnection* x = x11::XConnection::shared())
            x->sync();
        const QRect panes = view.panesForWindow().boundingRect();
        if (panes.isEmpty())
            continue;
        ++straight;
        SCOPED_TRACE("step " + std::to_string(step));
        const QImage shown = room.screen()->grabWindow(room.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // Reading the kept frame puts the panes into it.
        const QImage kept = view.frameTexture()->toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(view.panesForWindow().isEmpty());
        ASSERT_EQ(shown.size(), kept.size());
        int differ = 0;
        for (int y = 0; y < kept.height(); ++y)
            differ += std::memcmp(shown.constScanLine(y), kept.constScanLine(y), std::size_t(kept.width()) * 4) != 0;
        EXPECT_EQ(differ, 0) << "rows that differ";
        const QImage now = kept.copy(panes);
        moved += !lastPanes.isNull() && now != lastPanes;
        lastPanes = now;
    }
    EXPECT_GE(straight, 8);
    EXPECT_GE(moved, 6);
    room.orderOut();
}
