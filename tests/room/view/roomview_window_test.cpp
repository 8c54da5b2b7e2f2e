// The frame driver presenting into a window, as the room's window will drive it.
#include "RoomViewRig.h"
#include "platform/gpu/GpuTestSupport.h"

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
