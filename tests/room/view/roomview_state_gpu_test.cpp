// The room view's state as the controller and the developer modes see it.
#include "RoomViewRig.h"

using namespace roomtest;

// Until the first show() there is no painting to size a record from, so uniforms() gives an empty
// result, yet rect() must still place things because input can arrive earlier.
TEST(RoomViewState, NothingIsDrawnBeforeAPaintingIsShown)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    EXPECT_FALSE(rig.view->hasPainting());
    EXPECT_FALSE(rig.view->uniforms({ 1920, 1080 }, 1));
    // Before any painting the placement is that of a 16:9 picture.
    EXPECT_EQ(rig.view->imageSize(), QSizeF(16, 9));
    // The 1920 x 1080 view has the shape of the 16:9 stand-by picture, so nothing is cut off and
    // fractions scale directly: 0.25 * 1920 = 480, 0.5 * 1080 = 540, 0.5 * 1920 = 960 and 0.25 *
    // 1080 = 270.
    const QRectF r = rig.view->rect({ 0.25, 0.5, 0.5, 0.25 });
    EXPECT_DOUBLE_EQ(r.x(), 480);
    EXPECT_DOUBLE_EQ(r.y(), 540);
    EXPECT_DOUBLE_EQ(r.width(), 960);
    EXPECT_DOUBLE_EQ(r.height(), 270);
}

// All of this is there without a show(): the rig has only been built, so these resources belong to
// the room and not to a time of day.
TEST(RoomViewState, ResourcesOfAShippedRoom)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    EXPECT_EQ(rig.view->loadedLogPictures(), 2);
    EXPECT_TRUE(rig.view->hasGrate());
    EXPECT_TRUE(rig.view->hasGlassMask());
    EXPECT_TRUE(rig.view->referenceAverage());
    // The pile has three slots although only two log pictures are loaded, so the two counts must
    // not be used for each other.
    EXPECT_EQ(rig.view->logPile().slotCount(), 3);
    ASSERT_TRUE(rig.view->logNoiseTexture());
    EXPECT_EQ(rig.view->logNoiseRows(), 3);
    EXPECT_EQ(rig.view->logNoiseTexture()->width(), 512);
    // The height is shared by the three noise rows: 480 / 3 = 160 texels each.
    EXPECT_EQ(rig.view->logNoiseTexture()->height(), 480);
    // The bake fills every band: burn field and block values in 0…1, not all alike.
    const auto noise = rig.view->logNoiseTexture()->readFloats();
    // Each starts at the opposite end of the range, so the first value read replaces them; a
    // texture of one flat value then fails at least one of the two checks below.
    float low = 1, high = 0;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        ASSERT_GE(noise[i], 0.0f);
        ASSERT_LE(noise[i], 1.0f);
        low = std::min(low, noise[i]);
        high = std::max(high, noise[i]);
    }
    EXPECT_LT(low, 0.2f);
    EXPECT_GT(high, 0.8f);
}

// Show a second time, then a third before 20 seconds pass: the fade restarts from 0
// towards the third and the second pair is dropped.
TEST(RoomViewState, CrossFadeRestartsOnAThirdShow)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    // The first show() has nothing to fade from and lands in A at once; later ones go to B.
    rig.view->show(QStringLiteral("night"));
    EXPECT_EQ(rig.view->timeA(), QStringLiteral("night"));
    EXPECT_FALSE(rig.view->isFading());
    EXPECT_EQ(rig.view->imageSize(), QSizeF(1920, 1080));

    rig.view->show(QStringLiteral("day"));
    EXPECT_EQ(rig.view->timeB(), QStringLiteral("day"));
    EXPECT_TRUE(rig.view->isFading());
    // A fade lasts 20 seconds, so 5 seconds give 5 / 20 = 0.25, both in the view and in the record
    // handed to the shaders.
    rig.view->advance(5);
    EXPECT_FLOAT_EQ(rig.view->blend(), 0.25f);
    EXPECT_FLOAT_EQ(rig.uniforms().timeBlend, 0.25f);

    // A time already held changes nothing.
    rig.view->show(QStringLiteral("night"));
    // Night is A and day is B at this point. Asking for either must neither swap them nor restart
    // the fade, so the blend stays at 0.25.
    rig.view->show(QStringLiteral("day"));
    EXPECT_FLOAT_EQ(rig.view->blend(), 0.25f);

    rig.view->show(QStringLiteral("dusk"));
    EXPECT_EQ(rig.view->timeA(), QStringLiteral("night"));
    EXPECT_EQ(rig.view->timeB(), QStringLiteral("dusk"));
    EXPECT_FLOAT_EQ(rig.view->blend(), 0);
    // 19.9 seconds leave the fade just short of its end and 0.2 more take it past 20. B then
    // becomes A, B is emptied and the blend returns to 0, so the picture shown does not jump.
    rig.view->advance(19.9f);
    EXPECT_TRUE(rig.view->isFading());
    rig.view->advance(0.2f);
    EXPECT_FALSE(rig.view->isFading());
    EXPECT_EQ(rig.view->timeA(), QStringLiteral("dusk"));
    EXPECT_TRUE(rig.view->timeB().isEmpty());
    EXPECT_FLOAT_EQ(rig.view->blend(), 0);
    EXPECT_FLOAT_EQ(rig.uniforms().timeBlend, 0);
}

// The tint is measured against the day painting, one factor per colour channel. The night must
// come out darker than the day in each channel, but not below 0.08.
TEST(RoomViewState, TintFollowsTheTimeOfDayAndBlendsDuringAFade)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.view->show(QStringLiteral("day"));
    for (float c : rig.view->tintA())
        EXPECT_NEAR(c, 1, 1e-6);   // the day is its own reference
    rig.view->show(QStringLiteral("night"));
    const auto night = rig.view->tintB();
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(night[std::size_t(c)], 0.9f);
        EXPECT_GE(night[std::size_t(c)], 0.08f);
    }
    rig.view->advance(10);
    // 10 of 20 seconds is a blend of 0.5, and the day's tint is 1, so the record holds the plain
    // mean of 1 and the night's red factor.
    EXPECT_NEAR(rig.uniforms().tint.x, 0.5f * (1 + night[0]), 1e-5);
}

TEST(RoomViewState, FuelToLogsInTheRecord)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.view->show(QStringLiteral("night"));
    struct Case {
        double fuel;
        float logs;
    };
    for (const Case c : { Case { 0, 0 }, Case { 1800, 1 }, Case { 3600, 2 }, Case { 3600.5, 3 }, Case { 5400, 3 } }) {
        rig.model.fuel = c.fuel;
        EXPECT_EQ(rig.uniforms().logs, c.logs) << c.fuel;
    }
}

// Logs there when the view is made appear at once on its first frame.
TEST(RoomViewState, NoLogDropOnTheFirstFrame)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    // The fuel has to be set before the first advance(), which takes the logs it finds as already
    // lying there. Setting it afterwards would start a drop, as the last part of this test does.
    rig.model.fuel = 3600;
    rig.view->show(QStringLiteral("night"));
    rig.view->advance(1.0f / 30);
    EXPECT_EQ(rig.view->shownLogs(), 2);
    const RoomUniforms u = rig.uniforms();
    // In each layer's record st.w is the index of its layout entry and st.x is 1 once the log is
    // in place. The list is in drawing order, so an entry's position in it is not its layer index.
    const auto logs = rig.view->logLayers(u.firebox, u.scale);
    ASSERT_EQ(logs.size(), 2u);
    for (const LogLayerGPU& log : logs) {
        EXPECT_EQ(log.st.x, 1);
        const auto& spec = (*rig.scene->layout().logLayers)[std::size_t(log.st.w)];
        EXPECT_NEAR(log.rect.y, u.firebox.y + spec.center[1] * u.firebox.w, 1e-3) << "no drop";
    }
    // Drawn by depth: layer 1 (depth 0) before layer 0 (depth 1).
    EXPECT_EQ(logs[0].st.w, 1);
    EXPECT_EQ(logs[1].st.w, 0);
    EXPECT_FALSE(rig.view->logPile().isMoving());

    // A log put on later drops in from 46 points above.
    rig.model.fuel = 5000;
    // 5000 / 1800 is 2.8, so a third log is due. The step is tiny so that the log is caught at the
    // start of its fall, with st.x still close to 0; a longer step would move it beyond the 0.01
    // tolerance.
    rig.view->advance(0.001f);
    const auto dropping = rig.view->logLayers(u.firebox, u.scale);
    ASSERT_EQ(dropping.size(), 3u);
    EXPECT_NEAR(dropping[2].rect.y, u.firebox.y + (*rig.scene->layout().logLayers)[2].center[1] * u.firebox.w - 46 * u.scale, 0.01);
    EXPECT_LT(dropping[2].st.x, 0.01f);
}

// 1000 units of fuel would show a single log, so three layers can only come from the override. Its
// second number is the burn of the top log alone, layer 2; the logs below keep 0.
TEST(RoomViewState, DebugPileOverridesTheLogsAndTheBurn)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.model.fuel = 1000;
    rig.settle(QStringLiteral("night"));
    rig.view->debugPile = std::pair { 3, 0.4f };
    const RoomUniforms u = rig.uniforms();
    const auto logs = rig.view->logLayers(u.firebox, u.scale);
    ASSERT_EQ(logs.size(), 3u);
    for (const LogLayerGPU& log : logs)
        EXPECT_EQ(log.st.y, log.st.w == 2 ? 0.4f : 0.0f);
    // Pile top between the tops for three and two logs.
    const auto& tops = *rig.scene->layout().logTops;
    // logTops is indexed by the number of logs less one. A burn of 0.4 moves the pile top 0.4 *
    // 0.8 = 0.32 of the way from the three-log top to the two-log top.
    EXPECT_NEAR(u.logTop, tops[2] + (tops[1] - tops[2]) * 0.4 * 0.8, 1e-6);
}

// The burn depends on how much of the top log's 1800 units is left. With half left it is 0, and it
// is half way at 0.175, which puts the start at 0.35. topBurn() follows the model at once, without
// an advance().
TEST(RoomViewState, TopLogBurnsAwayOverTheLastThirdOfItsFuel)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.model.fuel = 3600 + 1800 * 0.5;
    rig.settle(QStringLiteral("night"));
    EXPECT_EQ(rig.view->topBurn(), 0);
    rig.model.fuel = 3600 + 1800 * 0.175;   // x = 0.5
    EXPECT_FLOAT_EQ(rig.view->topBurn(), 0.5f);
    rig.model.fuel = 3600.5;
    // 0.5 of 1800 units is left, a share of about 0.0003. A straight ramp from 0.35 would give
    // about 0.9992 and miss this tolerance, so the curve has to flatten towards 1.
    EXPECT_NEAR(rig.view->topBurn(), 1, 1e-5);
}

// Each cause of animation is tried by itself: smoke, a drag, a fade and a lit fire. Each is taken
// away before the next, since one left on would hide a failure in those after it.
TEST(RoomViewState, AtRestAndAnimating)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.model.fuel = 5400;
    rig.model.lit = false;
    // A trace of smoke this small counts as rest; 0.02 below already keeps the view animating.
    rig.model.smoke = 0.01;
    rig.settle(QStringLiteral("night"));
    EXPECT_EQ(rig.view->shownLogs(), 3);
    EXPECT_FALSE(rig.view->isAnimating());

    rig.model.smoke = 0.02;
    EXPECT_TRUE(rig.view->isAnimating());
    rig.model.smoke = 0;
    rig.view->setDrag(RoomView::Drag::match);
    EXPECT_TRUE(rig.view->isAnimating());
    rig.view->setDrag(RoomView::Drag::none);
    rig.view->show(QStringLiteral("day"));
    EXPECT_TRUE(rig.view->isAnimating());
    rig.view->advance(20);
    EXPECT_FALSE(rig.view->isAnimating());
    rig.model.lit = true;
    EXPECT_TRUE(rig.view->isAnimating());
}

TEST(RoomViewState, AnimatedRegions)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.view->show(QStringLiteral("night"));
    const auto rects = rig.view->animatedRects();
    ASSERT_EQ(rects.size(), 2u);
    const QRectF fire = rig.view->rect(rig.scene->layout().firebox);
    // The fire's region is the opening grown by a tenth on every side about its centre, leaving
    // room for what reaches past the edge. The panes share one united rectangle without a margin.
    EXPECT_NEAR(rects[0].width(), fire.width() * 1.2, 1e-9);
    EXPECT_NEAR(rects[0].height(), fire.height() * 1.2, 1e-9);
    EXPECT_EQ(rects[0].center(), fire.center());
    QRectF panes;
    for (const LayoutRect& pane : rig.scene->layout().usedPanes())
        panes = panes.united(rig.view->rect(pane));
    EXPECT_EQ(rects[1], panes);

    Rig camp(QStringLiteral("pixelcamp"));
    camp.view->show(QStringLiteral("night"));
    // This room has no panes, so the second region is left out rather than returned empty.
    EXPECT_EQ(camp.view->animatedRects().size(), 1u);
}

TEST(RoomViewState, PokeStirsOnlyABurningFire)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.settle(QStringLiteral("night"));
    rig.model.lit = false;
    rig.view->poke();
    EXPECT_EQ(rig.view->burst(), 0);
    rig.model.lit = true;
    rig.model.catchUp = 0.5;
    rig.view->setBurst(0.3f);
    rig.view->poke();
    // A poke lifts the burst to at least 0.6 and does not add to it: 0.3 becomes 0.6, while 0.9
    // further down stays 0.9. The catch-up goes up by 0.1 here.
    EXPECT_FLOAT_EQ(rig.view->burst(), 0.6f);
    EXPECT_DOUBLE_EQ(rig.model.catchUp, 0.6);
    rig.view->setBurst(0.9f);
    rig.view->poke();
    EXPECT_FLOAT_EQ(rig.view->burst(), 0.9f);
    rig.view->advance(0.5f);
    // Half a second takes the burst from 0.9 to 0.45.
    EXPECT_FLOAT_EQ(rig.view->burst(), 0.45f);
}

TEST(RoomViewState, HitTest)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.view->show(QStringLiteral("night"));
    const RoomLayout& layout = rig.scene->layout();
    EXPECT_EQ(rig.view->hitKind(rig.view->rect(layout.basket).center()), RoomView::Hit::pile);
    // The matchbox is hit within 26 points of its centre, so 25.9 is inside and 26.1 is outside.
    EXPECT_EQ(rig.view->hitKind(rig.view->matchboxCenter() + QPointF(25.9, 0)), RoomView::Hit::matchbox);
    EXPECT_EQ(rig.view->hitKind(rig.view->matchboxCenter() + QPointF(0, 26.1)), RoomView::Hit::none);
    EXPECT_EQ(rig.view->hitKind(rig.view->rect(layout.firebox).center()), RoomView::Hit::fire);
    EXPECT_EQ(rig.view->hitKind({ 2, 2 }), RoomView::Hit::none);
}

TEST(RoomViewState, HoverReachesTheShadersOnlyWhileNothingIsDragged)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.view->show(QStringLiteral("night"));
    rig.view->setHover(RoomView::Hit::matchbox);
    // The record carries the hover as a number, 2 for the matchbox. During a drag it reads 0 and
    // dragKind takes over, 1 for a log.
    EXPECT_EQ(rig.uniforms().hover, 2);
    rig.view->setDrag(RoomView::Drag::log);
    EXPECT_EQ(rig.uniforms().hover, 0);
    EXPECT_EQ(rig.uniforms().dragKind, 1);
}

// The fire layer has one texel per two drawable pixels of the opening, never more than one
// per point, at least 8 x 8; it is made again only when that size changes.
TEST(RoomViewState, FireTargetsFollowTheOpeningsSize)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.burning();
    rig.settle(QStringLiteral("night"));
    rig.render();
    const auto first = rig.view->fireTargets();
    ASSERT_EQ(first.size(), 3u);
    const QRectF fire = rig.view->rect(rig.scene->layout().firebox);
    EXPECT_EQ(first[0]->width(), int(std::ceil(float(fire.width()) / 2)));
    EXPECT_EQ(first[0]->height(), int(std::ceil(float(fire.height()) / 2)));
    EXPECT_EQ(first[0]->pixelFormat(), PixelFormat::rgba16Float);
    EXPECT_EQ(first[1]->pixelFormat(), PixelFormat::rgba8Unorm);
    rig.render();
    // The same texture object must come back from a second render at an unchanged size; equal
    // dimensions alone would not show that it was kept.
    EXPECT_EQ(rig.view->fireTargets()[0], first[0]);
    ASSERT_TRUE(rig.view->snowCoverage());
    EXPECT_EQ(rig.view->snowCoverage()->pixelFormat(), PixelFormat::r8Unorm);

    rig.view->setFrameSize({ 1280, 720 });
    EXPECT_EQ(rig.view->drawableSize(), QSize(1280, 720));
    rig.render();
    EXPECT_NE(rig.view->fireTargets()[0], first[0]);
    EXPECT_LT(rig.view->fireTargets()[0]->width(), first[0]->width());

    // Two pixels a point (within the painting's own size): one texel a point.
    rig.view->setFrameSize({ 960, 540 });
    rig.view->setBackingScale(2);
    ASSERT_EQ(rig.view->drawableSize(), QSize(1920, 1080));
    rig.render();
    const QRectF smaller = rig.view->rect(rig.scene->layout().firebox);
    // The opening's width is in points here. At two pixels a point, one texel per two pixels comes
    // to one per point, so nothing is halved.
    EXPECT_EQ(rig.view->fireTargets()[0]->width(), int(std::ceil(float(smaller.width()))));
    rig.view->setBackingScale(1);

    // A tiny view still gets 8 x 8.
    rig.view->setFrameSize({ 40, 22.5 });
    rig.render();
    EXPECT_EQ(rig.view->fireTargets()[0]->width(), 8);
    EXPECT_EQ(rig.view->fireTargets()[0]->height(), 8);
}

// The frame driver advances by the clock, draws and presents; without a painting it skips.
TEST(RoomViewState, FrameDriverSkipsWithoutAPainting)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    EXPECT_FALSE(rig.view->draw(nullptr));
    // The shader time wraps: 7205.5 seconds on the clock read as 5.5, with 7200 dropped. Code
    // using it must allow for the jump back.
    rig.media.advance(7205.5);
    EXPECT_NEAR(rig.view->shaderTime(), 5.5f, 1e-3);
}

// A room without panes draws no coverage and no window; its record says so.
TEST(RoomViewState, RoomWithoutPanes)
{
    Rig camp(QStringLiteral("pixelcamp"));
    ASSERT_TRUE(camp.view);
    camp.burning();
    camp.settle(QStringLiteral("night"));
    const RoomUniforms u = camp.uniforms();
    EXPECT_EQ(u.paneCount, 0);
    EXPECT_EQ(u.winBox.z, 0);
    // With no panes winBox has a width of 0, but snowBox keeps a width of 1, so the pane count and
    // not snowBox tells whether there is a window.
    EXPECT_EQ(u.snowBox.z, 1);
    EXPECT_EQ(u.openFire, 1);
    EXPECT_GT(u.pix.x, 1.5f);
    // Targets are made while rendering, so the missing coverage means something only after this
    // call. The three fire targets are made all the same.
    camp.render(u);
    EXPECT_FALSE(camp.view->snowCoverage());
    EXPECT_EQ(camp.view->fireTargets().size(), 3u);
}
