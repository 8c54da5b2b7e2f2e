// The economical tier: a kept frame drawn again only where primitives were or are must look
// exactly like the whole frame drawn from scratch, frame after frame.
#include "LofiRig.h"
#include "lofi/LofiView.h"
#include "platform/gpu/GpuSurface.h"

#include <memory>

using namespace lofitest;

namespace {

// A painting that differs everywhere, so that a rectangle restored from the wrong place shows.
QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((x * 255) / w, (y * 255) / h, ((x + y) * 7) % 256));
    return image;
}

GpuTexturePtr keptTarget(int w, int h)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, w, h);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    return GPU::shared().device->makeTexture(descriptor);
}

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({ worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                               std::abs(p.blue() - q.blue()) });
        }
    return worst;
}

long long area(const std::vector<QRect>& rects)
{
    long long sum = 0;
    for (const QRect& r : rects)
        sum += (long long)r.width() * r.height();
    return sum;
}

// Primitives of every kind that move, vanish for a frame and come back, in both sketches.
Draw moving(const std::shared_ptr<int>& frame)
{
    return [frame](Sketch& n, Sketch& a, float W, float H) {
        const float i = float(*frame);
        const float u = W / 320;   // scene units of a pixel-art scene or of a painted one alike
        if (*frame != 3)
            n.rect((10 + 12 * i) * u, 20 * u, (25 + 12 * i) * u, 35 * u, { 1, 0, 0 }, 1);
        n.glow((140 - 9 * i) * u, 50 * u, 12 * u, { 1, 1, 1 }, 0.8f);
        n.line({ (30 + 5 * i) * u, 120 * u }, { (60 + 5 * i) * u, 140 * u }, 1.5f * u, { 0, 1, 0 }, 1);
        n.sprite(200 * u, (40 + 4 * i) * u, 10 * u, 10 * u, -1, { 1, 1, 0 }, 0.9f);
        a.ellipse(250 * u, (60 + 3 * i) * u, 10 * u, 6 * u, { 0.2f, 0.3f, 1 }, 0.7f, 2 * u);
        a.rect(0, H - 8 * u, (40 + 20 * i) * u, H, { 0.5f, 0.5f, 0.5f }, 0.5f);
    };
}

} // namespace

TEST(LofiKeptFrame, LooksExactlyLikeWholeFramesFrameAfterFrame)
{
    struct Case {
        const char* name;
        bool pixel;
        QSize painting, target;
    };
    const Case cases[] = {
        { "painted", false, { 320, 180 }, { 480, 270 } },
        { "pixel art", true, { 320, 180 }, { 640, 360 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = std::make_shared<int>(0);
        Rig whole(gradient(c.painting.width(), c.painting.height()), moving(frame), c.pixel);
        Rig kept(gradient(c.painting.width(), c.painting.height()), moving(frame), c.pixel);
        ASSERT_TRUE(whole.renderer && kept.renderer);
        const GpuTexturePtr target = keptTarget(c.target.width(), c.target.height());
        const long long all = (long long)c.target.width() * c.target.height();
        for (int i = 0; i < 7; ++i) {
            *frame = i;
            const QImage expected = whole.render(c.target.width(), c.target.height(), 1, float(i) / 24);
            auto commands = GPU::shared().queue->commandBuffer();
            const auto rects = kept.renderer->encodeKept(target, commands, 1, float(i) / 24, 1.0f / 24);
            commands->commit();
            commands->waitUntilCompleted();
            ASSERT_TRUE(rects) << i;
            if (i == 0)
                EXPECT_EQ(area(*rects), all);
            else
                EXPECT_LT(area(*rects), all / 2) << i;
            EXPECT_LE(largestDifference(target->toImage(), expected), 1) << "frame " << i;
        }
    }
}

TEST(LofiKeptFrame, DrawsNothingWhenNothingMovesAndEverythingWhenThePaintingDoes)
{
    Rig rig(gradient(320, 180), [](Sketch& n, Sketch&, float, float) { n.rect(10, 10, 30, 30, { 1, 0, 0 }, 1); });
    ASSERT_TRUE(rig.renderer);
    const GpuTexturePtr target = keptTarget(320, 180);
    const auto frame = [&] {
        auto commands = GPU::shared().queue->commandBuffer();
        const auto rects = rig.renderer->encodeKept(target, commands, 1, 1, 1.0f / 24);
        commands->commit();
        commands->waitUntilCompleted();
        EXPECT_TRUE(rects);
        return rects ? area(*rects) : -1;
    };
    const long long all = 320 * 180;
    EXPECT_EQ(frame(), all);
    // The same rectangle in the same place: its tiles are drawn again, nothing else.
    EXPECT_EQ(frame(), LofiDamage::tile * LofiDamage::tile);

    Rig still(gradient(320, 180), nullptr);
    ASSERT_TRUE(still.renderer);
    auto commands = GPU::shared().queue->commandBuffer();
    ASSERT_TRUE(still.renderer->encodeKept(target, commands, 1, 1, 0.04f));
    commands->commit();
    commands = GPU::shared().queue->commandBuffer();
    const auto none = still.renderer->encodeKept(target, commands, 1, 1, 0.04f);
    commands->commit();
    commands->waitUntilCompleted();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Swaying, the painting moves every frame: all of it is drawn each time.
    rig.renderer->on.ids = { QStringLiteral("sway") };
    rig.script().swayValue = 1;
    EXPECT_EQ(frame(), all);
    EXPECT_LT(frame(), all);
    rig.script().swayValue = 2;
    EXPECT_EQ(frame(), all);
    // Moved by a fraction of a pixel, it is drawn whole again; staying there, it is not.
    rig.script().swayValue = 2.3f;
    EXPECT_EQ(frame(), all);
    EXPECT_LT(frame(), all);
    // Lost pixels: the next frame is whole.
    rig.renderer->forgetKept();
    EXPECT_EQ(frame(), all);
}

TEST(LofiKeptFrame, APaintingSwayedPastItsMarginLeavesBlackNotTheLastFramesPixels)
{
    // 320 x 180 with the sway's zoom: 4 pixels to spare above. Swayed down by 12 pixels, the
    // top 8 rows show no painting, however much of it the frame before showed there.
    for (const bool kept : { false, true }) {
        SCOPED_TRACE(kept ? "kept frame" : "whole frame");
        Rig rig(gradient(320, 180), [](Sketch& n, Sketch&, float, float) { n.rect(10, 10, 30, 30, { 1, 0, 0 }, 1); });
        ASSERT_TRUE(rig.renderer);
        rig.renderer->on.ids = { QStringLiteral("sway") };
        const GpuTexturePtr target = keptTarget(320, 180);
        const auto frame = [&](float sway) {
            rig.script().swayValue = sway;
            if (!kept)
                return rig.render(320, 180);
            auto commands = GPU::shared().queue->commandBuffer();
            EXPECT_TRUE(rig.renderer->encodeKept(target, commands, 1, 1, 1.0f / 24));
            commands->commit();
            commands->waitUntilCompleted();
            return target->toImage();
        };
        const QImage still = frame(0);
        ASSERT_GT(still.pixelColor(200, 2).red() + still.pixelColor(200, 2).blue(), 60);
        const QImage swayed = frame(12);
        for (const int y : { 0, 3, 7 })
            EXPECT_EQ(swayed.pixelColor(200, y), QColor(0, 0, 0)) << "row " << y;
        EXPECT_NE(swayed.pixelColor(200, 9), QColor(0, 0, 0));
    }
}

TEST(LofiKeptFrame, ViewPresentsWholeOrOnlyWhatChangedByTier)
{
    QWindow window;
    GpuSurface surface(*GPU::shared().device, &window);
    window.resize(320, 180);
    window.show();
    ASSERT_TRUE(gputest::spinUntil([&] { return window.isExposed(); }));
    const auto frame = std::make_shared<int>(0);
    const QRect whole(0, 0, 320, 180);

    for (const DrawTiers::Tier tier : { DrawTiers::Tier::full, DrawTiers::Tier::economical }) {
        SCOPED_TRACE(DrawTiers::name(tier));
        Rig rig(gradient(320, 180), moving(frame));
        ManualClock media(10);
        auto view = LofiView::make(QSizeF(320, 180), std::move(rig.renderer), 1, media);
        ASSERT_TRUE(view);
        view->setForcedTier(tier);
        EXPECT_FALSE(view->tierChooser().measuring());
        for (int i = 0; i < 4; ++i) {
            *frame = i;
            media.advance(1.0 / 24);
            ASSERT_TRUE(view->draw(surface));
            if (tier == DrawTiers::Tier::full || i == 0)
                EXPECT_EQ(view->lastPresented(), std::vector<QRect> { whole }) << i;
            else
                EXPECT_LT(area(view->lastPresented()), area({ whole }) / 2) << i;
        }
        if (tier == DrawTiers::Tier::economical) {
            // An exposed window gets the whole frame back.
            view->exposed();
            media.advance(1.0 / 24);
            ASSERT_TRUE(view->draw(surface));
            EXPECT_EQ(view->lastPresented(), std::vector<QRect> { whole });
            EXPECT_TRUE(view->presentKept(surface));
        }
        GPU::shared().queue->waitUntilInFlightAtMost(0);
    }
    window.hide();
}

TEST(LofiKeptFrame, TierIsMeasuredFromTheFirstFullFramesAndAgainForOtherEffects)
{
    QWindow window;
    GpuSurface surface(*GPU::shared().device, &window);
    window.resize(320, 180);
    window.show();
    ASSERT_TRUE(gputest::spinUntil([&] { return window.isExposed(); }));
    Rig rig(gradient(320, 180), moving(std::make_shared<int>(0)));
    ManualClock media(10);
    auto view = LofiView::make(QSizeF(320, 180), std::move(rig.renderer), 1, media);
    ASSERT_TRUE(view);
    view->setForcedTier(std::nullopt);
    // Full frames until enough costs have come back from the GPU: each frame's cost arrives
    // with its completion, while the run loop turns (nothing waits for it).
    auto measure = [&] {
        int frames = 0;
        while (view->tierChooser().measuring() && frames < 400) {
            EXPECT_EQ(view->tier(), DrawTiers::Tier::full);
            media.advance(1.0 / 24);
            if (!view->draw(surface))
                return false;
            ++frames;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        EXPECT_GE(frames, DrawTiers::TierChooser::warmUpFrames + DrawTiers::TierChooser::measuredFrames);
        return !view->tierChooser().measuring();
    };
    ASSERT_TRUE(measure());
    EXPECT_GT(view->tierChooser().measuredCost(), 0);
    const double plain = view->tierChooser().measuredCost();

    auto switchTo = [&](const QSet<QString>& ids) {
        view->renderer().on.ids = ids;
        media.advance(1.0 / 24);
        EXPECT_TRUE(view->draw(surface));
        return view->tierChooser().measuring();
    };
    const QString rain = QStringLiteral("rain"), snow = QStringLiteral("snow"), wind = QStringLiteral("wind");

    // A frame that fits the full tier: one effect more is measured, one fewer still fits.
    view->setFramesPerSecond(1e-3);
    ASSERT_TRUE(measure());
    ASSERT_EQ(view->tier(), DrawTiers::Tier::full);
    EXPECT_TRUE(switchTo({ rain, snow }));
    ASSERT_TRUE(measure());
    EXPECT_FALSE(switchTo({ rain })) << "fewer effects cost no more";
    EXPECT_EQ(view->tier(), DrawTiers::Tier::full);
    // A set measured before is decided from its cost at once.
    EXPECT_FALSE(switchTo({ rain, snow }));
    EXPECT_FALSE(switchTo({ rain }));

    // A frame too costly for the full tier: one effect more is still too costly; one fewer
    // is measured, unless its cost is known.
    view->setFramesPerSecond(1e9);
    ASSERT_TRUE(measure());
    ASSERT_EQ(view->tier(), DrawTiers::Tier::economical);
    EXPECT_FALSE(switchTo({ rain, wind })) << "more effects cost no less";
    EXPECT_EQ(view->tier(), DrawTiers::Tier::economical);
    EXPECT_TRUE(switchTo({ wind }));
    ASSERT_TRUE(measure());
    EXPECT_FALSE(switchTo({})) << "measured before";
    EXPECT_EQ(view->tier(), DrawTiers::Tier::economical);
    EXPECT_GT(plain, 0);
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    window.hide();
}
