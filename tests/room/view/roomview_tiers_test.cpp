// The room's two tiers: the full tier draws every frame whole with the live light, the
// weather at every frame and the fire layer at a texel a point; the economical tier is the
// kept frame. A change of tier draws the whole frame.
#include "RoomViewRig.h"

#include <QRegion>

#include <cmath>

using namespace roomtest;
using DrawTiers::Tier;

namespace {

std::vector<QRect> frame(Rig& rig)
{
    rig.view->step();
    auto commands = GPU::shared().queue->commandBuffer();
    const auto damage = rig.view->renderFrame(commands);
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_TRUE(damage);
    return damage.value_or(std::vector<QRect> {});
}

} // namespace

TEST(RoomViewTiers, TheFullTierDrawsEveryFrameWholeWithTheLiveLight)
{
    Rig rig(QStringLiteral("lodge"), QSizeF(480, 270));
    rig.burning();
    rig.model.frost = 0.8;
    rig.settle(QStringLiteral("night"));
    rig.view->setTier(Tier::full);
    const QRect whole(QPoint(0, 0), rig.view->drawableSize());
    const int before = rig.view->fullRedraws();
    std::vector<float> lights;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        rig.media.advance(1.0 / 24);
        const auto damage = frame(rig);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage.front(), whole);
        const auto u = rig.view->frameUniforms();
        ASSERT_TRUE(u);
        // Nothing held: the light and the weather are the moment's own.
        EXPECT_EQ(u->light, rig.view->light());
        EXPECT_EQ(rig.view->windowWeatherTime(u->time), u->time);
        lights.push_back(std::clamp(u->light * u->fx.x, 0.0f, 1.0f));
        // What the frame shows is every pass drawn whole with that record.
        EXPECT_EQ(pixels(rig.view->frameTexture()), pixels(rig.render(*u)));
    }
    EXPECT_EQ(rig.view->fullRedraws() - before, 12);
    // The economical tier shows a whole number of its steps; these are the light as it is.
    int unheld = 0;
    for (const float light : lights)
        unheld += std::abs(light / RoomView::lightStep - std::round(light / RoomView::lightStep)) > 1e-3f;
    EXPECT_GE(unheld, 10);
}

TEST(RoomViewTiers, TheFireLayerIsATexelAPointInTheFullTier)
{
    struct Case {
        float scale;
        Tier tier;
        double texelsPerPoint;
    };
    const Case cases[] = {
        { 1, Tier::full, 1 }, { 1, Tier::economical, 0.5 }, { 2, Tier::full, 1 }, { 2, Tier::economical, 1 }, { 3, Tier::full, 1 },
    };
    for (const Case& c : cases) {
        RoomUniforms u;
        u.scale = c.scale;
        u.firebox = { 100, 100, 300 * c.scale, 180 * c.scale };
        const QSize size = RoomView::fireLayerSize(u, c.tier);
        EXPECT_EQ(size, QSize(int(std::ceil(300 * c.texelsPerPoint)), int(std::ceil(180 * c.texelsPerPoint))))
            << c.scale << " " << DrawTiers::name(c.tier);
    }
}

TEST(RoomViewTiers, AChangeOfTierDrawsTheWholeFrameOfTheNewTier)
{
    Rig rig(QStringLiteral("lodge"), QSizeF(480, 270));
    rig.burning();
    rig.settle(QStringLiteral("night"));
    const QRect whole(QPoint(0, 0), rig.view->drawableSize());
    frame(rig);
    for (const Tier tier : { Tier::full, Tier::economical, Tier::full }) {
        SCOPED_TRACE(DrawTiers::name(tier));
        rig.view->setTier(tier);
        rig.media.advance(1.0 / 24);
        const auto damage = frame(rig);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage.front(), whole);
        const auto u = rig.view->frameUniforms();
        ASSERT_TRUE(u);
        // The fire layer is the new tier's.
        ASSERT_FALSE(rig.view->fireTargets().empty());
        EXPECT_EQ(rig.view->fireTargets()[0]->width(), RoomView::fireLayerSize(*u, tier).width());
    }
    // Back in the economical tier, what moves is drawn over what the full tier left.
    rig.view->setTier(Tier::economical);
    frame(rig);
    rig.media.advance(1.0 / 24);
    const auto damage = frame(rig);
    ASSERT_FALSE(damage.empty());
    QRegion drawn;
    for (const QRect& r : damage)
        drawn += r;
    EXPECT_NE(drawn, QRegion(whole));
}
