// The fireplace window on an X display: placement and the saved position on screens the
// test chooses, its role, mouse events through the window, drawing and pausing, and the
// cut-out shape for desktops without a compositing manager.
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"
#include "platform/x11/WindowRoles.h"
#include "platform/x11/WindowShape.h"

#include "platform/gpu/GpuTestSupport.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// One screen of 1920 x 1080 with a 40-point panel along its bottom, and optionally a second
// one of 1280 x 1024 to its right, tops aligned (Qt's coordinates).
std::vector<ScreenInfo> screensFor(int count)
{
    std::vector<ScreenInfo> screens;
    if (count == 0)
        return screens;
    const QRectF first(0, 0, 1920, 1080);
    const ScreenSpace space(first);
    screens.push_back(Screens::describe(QStringLiteral("first"), first, QRectF(0, 0, 1920, 1040), 1, space));
    if (count > 1)
        screens.push_back(Screens::describe(QStringLiteral("second"), QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), 1, space));
    return screens;
}

struct WindowRig {
    Defaults defaults;
    ManualClock wall { 1'700'000'000 };
    FireModel model { defaults, wall };
    std::unique_ptr<FireAudio> audio;
    int screenCount = 1;
    std::unique_ptr<TolvekWindow> window;

    WindowRig()
    {
        FireAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::make_unique<NullAudioDevice>();
        setup.findLoop = [](const QString&) { return std::optional<QString>(); };
        audio = std::make_unique<FireAudio>(std::move(setup));
        window = std::make_unique<TolvekWindow>(model, *audio, &defaults, [this] { return screensFor(screenCount); });
    }

    void store(double x, double y)
    {
        defaults.setDouble(QStringLiteral("tolvekX"), x);
        defaults.setDouble(QStringLiteral("tolvekY"), y);
    }
    std::optional<double> storedX() const { return defaults.doubleValue(QStringLiteral("tolvekX")); }
    std::optional<double> storedY() const { return defaults.doubleValue(QStringLiteral("tolvekY")); }
    QPointF origin() const { return window->globalFrame().topLeft(); }

    void send(QEvent::Type type, QPointF windowPoint, Qt::MouseButtons buttons)
    {
        const QPointF global = QPointF(window->position()) + windowPoint;
        QMouseEvent event(type, windowPoint, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
};

} // namespace

TEST(TolvekWindow, IsAFramelessNeverFocusedPanelAboveEverythingThatIgnoresTheMouse)
{
    WindowRig rig;
    TolvekWindow& w = *rig.window;
    EXPECT_EQ(w.size(), QSize(260, 200));
    EXPECT_TRUE(w.flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(WindowRoles::level(&w), WindowLevel::fireplace);
    EXPECT_TRUE(w.ignoresMouse());
    w.setInputRegion({ TolvekView::pileRect });
    EXPECT_FALSE(w.ignoresMouse());
    w.setIgnoresMouse(true);
    EXPECT_TRUE(w.ignoresMouse());
    EXPECT_EQ(w.tolvekView().preferredFramesPerSecond(), 30);
}

TEST(TolvekWindow, TheDefaultPlaceIsTheBottomRightOfTheWorkAreaAndIsSaved)
{
    WindowRig rig;
    rig.window->placeDefault();
    EXPECT_EQ(rig.origin(), QPointF(1920 - 260 - 24, 40));
    // In Qt's coordinates: 40 points of panel and 200 of window up from the bottom.
    EXPECT_EQ(rig.window->position(), QPoint(1636, 1080 - 40 - 200));
    EXPECT_EQ(rig.storedX(), 1636);
    EXPECT_EQ(rig.storedY(), 40);
}

TEST(TolvekWindow, RestoringKeepsASavedPlaceWhoseMiddleShowsOnSomeScreen)
{
    struct Case {
        const char* name;
        int screens;
        std::optional<QPointF> stored;
        QPointF expected;
        bool saves;
    };
    const QPointF fallback(1636, 40);
    const Case cases[] = {
        { "on the first screen", 1, QPointF(100, 500), { 100, 500 }, false },
        { "its middle one point on the screen", 1, QPointF(1859, 500), { 1859, 500 }, false },
        { "its middle just off the right edge", 1, QPointF(1860, 500), fallback, true },
        { "its middle just below the bottom", 1, QPointF(300, -160), fallback, true },
        { "most of it off the bottom, the middle still showing", 1, QPointF(300, -159), { 300, -159 }, false },
        { "off every screen", 1, QPointF(-5000, 4000), fallback, true },
        { "on a second screen", 2, QPointF(2500, 300), { 2500, 300 }, false },
        { "where a second screen was", 1, QPointF(2500, 300), fallback, true },
        { "nothing stored", 1, std::nullopt, fallback, true },
    };
    for (const Case& c : cases) {
        WindowRig rig;
        rig.screenCount = c.screens;
        if (c.stored)
            rig.store(c.stored->x(), c.stored->y());
        rig.window->restorePosition();
        EXPECT_EQ(rig.origin(), c.expected) << c.name;
        const QPointF saved(rig.storedX().value_or(-1), rig.storedY().value_or(-1));
        EXPECT_EQ(saved, c.saves ? c.expected : c.stored.value_or(QPointF(-1, -1))) << c.name;
    }
}

TEST(TolvekWindow, WithoutScreensThePanelStaysAndNothingIsSaved)
{
    WindowRig rig;
    rig.screenCount = 0;
    const QPoint before = rig.window->position();
    rig.window->restorePosition();
    rig.window->placeDefault();
    EXPECT_EQ(rig.window->position(), before);
    EXPECT_FALSE(rig.storedX());
    rig.store(-9000, -9000);
    rig.window->restorePosition();
    EXPECT_EQ(rig.window->position(), before);
    EXPECT_EQ(rig.storedX(), -9000);
}

TEST(TolvekWindow, MouseEventsReachTheViewInItsOwnCoordinates)
{
    WindowRig rig;
    rig.window->setOrigin({ 400, 400 });
    rig.model.fuel = 1000;
    // Window point (200, 160) is view point (200, 40): the woodpile.
    rig.send(QEvent::MouseButtonPress, { 200, 160 }, Qt::LeftButton);
    EXPECT_EQ(rig.window->tolvekView().drag(), TolvekView::Drag::log);
    rig.send(QEvent::MouseMove, { 150, 165 }, Qt::LeftButton);
    EXPECT_EQ(rig.window->tolvekView().dragPos(), QPointF(150, 35));
    rig.send(QEvent::MouseButtonRelease, { 92, 170 }, Qt::NoButton);
    EXPECT_DOUBLE_EQ(rig.model.fuel, 2800);
    EXPECT_FALSE(rig.window->tolvekView().dragging());
}

TEST(TolvekWindow, DraggingElsewhereMovesThePanelAndSavesWhereItWasLeft)
{
    WindowRig rig;
    rig.window->setOrigin({ 400, 400 });
    rig.send(QEvent::MouseButtonPress, { 20, 30 }, Qt::LeftButton);
    EXPECT_EQ(rig.window->tolvekView().drag(), TolvekView::Drag::window);
    // The pointer moves 50 right and 20 down the screen; the window follows.
    rig.send(QEvent::MouseMove, { 20 + 50, 30 + 20 }, Qt::LeftButton);
    EXPECT_EQ(rig.origin(), QPointF(450, 380));
    EXPECT_FALSE(rig.storedX());
    // The window moved under the pointer: the event's window point is back where it began.
    rig.send(QEvent::MouseButtonRelease, { 20, 30 }, Qt::NoButton);
    EXPECT_EQ(rig.storedX(), 450);
    EXPECT_EQ(rig.storedY(), 380);
}

TEST(TolvekWindow, OpaqueRegionIsTheRowRunsOfHalfOpaquePixels)
{
    QImage image(6, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRgb solid = qRgba(200, 100, 50, 255), half = qRgba(64, 64, 64, 128), faint = qRgba(10, 10, 10, 127);
    // Rows 0 and 1 alike, row 2 different, row 3 empty.
    for (int y : { 0, 1 }) {
        image.setPixel(1, y, solid);
        image.setPixel(2, y, half);
        image.setPixel(4, y, solid);
    }
    image.setPixel(0, 2, solid);
    image.setPixel(5, 2, faint);
    image.setPixel(2, 3, faint);
    const std::vector<QRect> expected { QRect(1, 0, 2, 2), QRect(4, 0, 1, 2), QRect(0, 2, 1, 1) };
    EXPECT_EQ(TolvekView::opaqueRegion(image), expected);
    image.fill(Qt::transparent);
    EXPECT_TRUE(TolvekView::opaqueRegion(image).empty());
    image.fill(qRgba(0, 0, 0, 255));
    EXPECT_EQ(TolvekView::opaqueRegion(image), std::vector<QRect> { QRect(0, 0, 6, 4) });
}

TEST(TolvekWindow, DrawsAtItsOwnRateUntilPaused)
{
    WindowRig rig;
    rig.model.lit = true;
    rig.model.catchUp = 1;
    rig.window->setCompositing(true);
    rig.window->show();
    TolvekView& view = rig.window->tolvekView();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() >= 6; }, 30000));
    view.setPaused(true);
    EXPECT_TRUE(view.isPaused());
    gputest::spinUntil([] { return false; }, 60);
    const long paused = view.framesDrawn();
    gputest::spinUntil([] { return false; }, 300);
    EXPECT_EQ(view.framesDrawn(), paused);
    view.setPaused(false);
    EXPECT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() >= paused + 3; }, 15000));
}

TEST(TolvekWindow, WithoutACompositingManagerTheWindowIsCutToItsPicture)
{
    WindowRig rig;
    rig.model.lit = true;
    rig.model.catchUp = 1;
    rig.window->setCompositing(false);
    EXPECT_TRUE(rig.window->tolvekView().shapedToPicture());
    rig.window->show();
    TolvekView& view = rig.window->tolvekView();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() >= 3; }, 30000));
    const std::vector<QRect> shape = WindowShape::bounding(rig.window.get());
    ASSERT_GT(shape.size(), 20u);
    // The woodpile and the matchbox are in, the empty corners out.
    const auto covers = [&](QPoint p) {
        return std::any_of(shape.begin(), shape.end(), [&](const QRect& r) { return r.contains(p); });
    };
    EXPECT_TRUE(covers(QPoint(205, 200 - 46)));
    EXPECT_TRUE(covers(QPoint(150, 200 - 14)));
    EXPECT_FALSE(covers(QPoint(5, 5)));
    EXPECT_FALSE(covers(QPoint(250, 100)));

    // A compositing manager arrives: the whole window shows again.
    rig.window->setCompositing(true);
    EXPECT_FALSE(view.shapedToPicture());
    const std::vector<QRect> whole = WindowShape::bounding(rig.window.get());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole.front(), QRect(0, 0, 260, 200));
}

TEST(TolvekWindow, CutToItsPictureItReadsNoPictureBackWhileItRests)
{
    WindowRig rig;
    ASSERT_FALSE(rig.model.lit);
    rig.window->setCompositing(false);
    rig.window->show();
    TolvekView& view = rig.window->tolvekView();
    ASSERT_TRUE(view.shapedToPicture());
    ASSERT_TRUE(gputest::spinUntil([&] { return view.resting(); }, 30000));
    const std::vector<QRect> cut = WindowShape::bounding(rig.window.get());
    ASSERT_FALSE(cut.empty());
    // Resting frames (the ash drifting) keep the cut without reading the picture.
    const long reads = view.shapeReads();
    const long frames = view.framesDrawn();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() >= frames + 2; }, 30000));
    EXPECT_EQ(view.shapeReads(), reads);
    EXPECT_EQ(WindowShape::bounding(rig.window.get()), cut);

    // A change of record (the woodpile highlighted) is read again until it rests.
    view.hover = TolvekView::Hit::pile;
    view.refresh();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.resting() && view.shapeReads() > reads; }, 30000));
    // So is a new exposure.
    const long highlighted = view.shapeReads();
    view.invalidate();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.shapeReads() > highlighted && view.resting(); }, 30000));
    // A lit fire is read at every frame.
    rig.model.lit = true;
    rig.model.catchUp = 1;
    view.refresh();
    const long lit = view.shapeReads();
    const long litFrames = view.framesDrawn();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() >= litFrames + 6; }, 30000));
    EXPECT_GE(view.shapeReads() - lit, view.framesDrawn() - litFrames - 1);
}

TEST(TolvekWindow, WithTheFireOutItDrawsOnlyWhenSomethingChanges)
{
    WindowRig rig;
    ASSERT_FALSE(rig.model.lit);
    rig.window->setCompositing(true);
    rig.window->show();
    TolvekView& view = rig.window->tolvekView();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.resting(); }, 30000));
    EXPECT_GE(view.framesDrawn(), 2);
    // Resting, it draws only as often as the ash drifts half a pixel.
    const long rested = view.framesDrawn();
    gputest::spinUntil([] { return false; }, 1500);
    EXPECT_LE(view.framesDrawn() - rested, 1500 / TolvekView::restMilliseconds(1) + 1);
    EXPECT_TRUE(view.resting());

    // The pointer over the woodpile: the highlight is drawn, then it rests again.
    view.hover = TolvekView::Hit::pile;
    view.refresh();
    EXPECT_FALSE(view.resting());
    ASSERT_TRUE(gputest::spinUntil([&] { return view.resting(); }, 30000));
    const long highlighted = view.framesDrawn();
    EXPECT_GE(highlighted, rested + 2);
    // The same record again changes nothing.
    view.refresh();
    EXPECT_TRUE(view.resting());

    // Exposed again (uncovered without a compositing manager): drawn again.
    view.invalidate();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() > highlighted && view.resting(); }, 30000));

    // The fire lit: every frame is drawn.
    rig.model.lit = true;
    rig.model.catchUp = 1;
    view.refresh();
    const long lit = view.framesDrawn();
    ASSERT_TRUE(gputest::spinUntil([&] { return view.framesDrawn() >= lit + 6; }, 30000));
    EXPECT_FALSE(view.resting());
}
