// The lofi view's drawable size and clock, and its window on a screen.
#include "LofiRig.h"
#include "lofi/LofiWindow.h"
#include "platform/gpu/GpuSurface.h"

#include <QPixmap>
#include <QScreen>

using namespace lofitest;

TEST(LofiView, DrawableIsNeverFinerThanThePainting)
{
    const struct {
        QSizeF bounds, plate;
        double backing;
        QSize expected;
    } rows[] = {
        { { 1440, 900 }, { 2560, 1440 }, 2, { 2304, 1440 } },   // 1.6 plate pixels a point
        { { 1440, 900 }, { 1280, 720 }, 2, { 1440, 900 } },     // less than one: one
        { { 1920, 1080 }, { 1920, 1080 }, 1, { 1920, 1080 } },
        { { 1280, 720 }, { 3840, 2160 }, 2, { 2560, 1440 } },   // at most the backing scale
        { { 1000, 1000 }, { 1920, 1080 }, 1, { 1000, 1000 } },
        { { 0, 900 }, { 2560, 1440 }, 2, {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ(LofiView::drawableSizeFor(row.bounds, row.plate, row.backing), row.expected)
            << row.bounds.width() << "x" << row.bounds.height();
}

TEST(LofiView, StepsAreCappedAndTheClockWrapsHourly)
{
    ShownWindow window(160, 90);
    ASSERT_TRUE(window.exposed());
    GpuSurface& surface = window.surface;

    Rig rig(plainPainting(160, 90), [&](Sketch& n, Sketch&, float, float) { n.rect(0, 0, 10, 10, { 1, 1, 1 }, 1); });
    ASSERT_TRUE(rig.renderer);
    ManualClock media(500);
    auto view = LofiView::make(QSizeF(160, 90), std::move(rig.renderer), 1, media);
    ASSERT_TRUE(view);
    auto& script = static_cast<ProbeScript&>(*view->renderer().script);

    media.advance(1.0 / 24);
    ASSERT_TRUE(view->draw(surface));
    EXPECT_NEAR(script.lastDt, 1.0 / 24, 1e-6);
    // Ten minutes of pause: the next frame moves the scene on by 0.05 s only.
    media.advance(600);
    ASSERT_TRUE(view->draw(surface));
    EXPECT_FLOAT_EQ(script.lastDt, 0.05f);
    EXPECT_EQ(script.frames, 2);
    GPU::shared().queue->waitUntilInFlightAtMost(0);
}

TEST(LofiView, SceneTimeWrapsAfterAnHour)
{
    ShownWindow window(160, 90);
    ASSERT_TRUE(window.exposed());
    GpuSurface& surface = window.surface;

    struct TimeScript final : LofiScript {
        float last = -1;
        void frame(Sketch&, Sketch&, float, float, float t, float, const LofiOn&) override { last = t; }
    };
    LofiSpec spec;
    spec.id = QStringLiteral("probe");
    spec.make = [] { return std::make_unique<TimeScript>(); };
    ManualClock media(100);
    auto view = LofiView::make(QSizeF(160, 90), LofiRenderer::make(spec, plainPainting(160, 90)), 1, media);
    ASSERT_TRUE(view);
    auto& script = static_cast<TimeScript&>(*view->renderer().script);
    media.advance(3599.5);
    ASSERT_TRUE(view->draw(surface));
    EXPECT_NEAR(script.last, 3599.5, 1e-3);
    media.advance(0.75);
    ASSERT_TRUE(view->draw(surface));
    EXPECT_NEAR(script.last, 0.25, 1e-3);
    GPU::shared().queue->waitUntilInFlightAtMost(0);
}

TEST(LofiWindow, ShowsThePaintingOverTheWholeScreen)
{
    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    ScreenInfo screen = screens.front();
    Rig rig(plainPainting(320, 180, QColor(200, 120, 40)),
            [](Sketch& n, Sketch&, float, float) { n.rect(0, 0, 40, 40, { 0, 0, 1 }, 1); });
    ASSERT_TRUE(rig.renderer);
    auto window = LofiWindow::make(screen, std::move(rig.renderer));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->preferredFramesPerSecond(), 24);
    EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
    window->orderFront();
    ASSERT_TRUE(gputest::spinUntil([&] { return window->isExposed(); }));
    ASSERT_TRUE(gputest::spinUntil([&] { return window->framesDrawn() > 0; }));
    GPU::shared().queue->waitUntilInFlightAtMost(0);

    const QSize size = screen.qtFrame.size().toSize();
    auto painted = [&] {
        const QImage shot = window->screen()->grabWindow(0).toImage();
        if (shot.width() < size.width())
            return false;
        const QColor middle = shot.pixelColor(size.width() / 2, size.height() / 2);
        const QColor corner = shot.pixelColor(2, 2);
        return std::abs(middle.red() - 200) < 8 && std::abs(middle.green() - 120) < 8 && corner.blue() > 240;
    };
    EXPECT_TRUE(gputest::spinUntil(painted, 5000));

    window->setPaused(true);
    const int drawn = window->framesDrawn();
    gputest::spinUntil([] { return false; }, 1000);
    // Paused, it draws no more frames: at most the one a late expose asks for when the window
    // let its frame go while the server still counted it hidden (even an idle rate's 2 a
    // second is too many).
    EXPECT_LE(window->framesDrawn() - drawn, 1);
    window->orderOut();
}

// What waits for the first frame (the desktop picture) runs once a frame is drawn, not
// before; asked later, at once.
TEST(LofiWindow, WhatWaitsForTheFirstFrameRunsAfterIt)
{
    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    Rig rig(plainPainting(320, 180), [](Sketch& n, Sketch&, float, float) { n.rect(0, 0, 40, 40, { 0, 0, 1 }, 1); });
    ASSERT_TRUE(rig.renderer);
    auto window = LofiWindow::make(screens.front(), std::move(rig.renderer));
    ASSERT_TRUE(window);
    std::vector<int> framesWhenRun;
    window->afterFirstFrame([&] { framesWhenRun.push_back(window->framesDrawn()); });
    EXPECT_TRUE(framesWhenRun.empty());
    window->orderFront();
    ASSERT_TRUE(gputest::spinUntil([&] { return !framesWhenRun.empty(); }));
    ASSERT_EQ(framesWhenRun.size(), 1u);
    EXPECT_GE(framesWhenRun[0], 1);
    window->afterFirstFrame([&] { framesWhenRun.push_back(-1); });
    EXPECT_EQ(framesWhenRun.size(), 2u);
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    window->orderOut();
}
