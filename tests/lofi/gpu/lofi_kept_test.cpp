// The economical tier: a kept frame drawn again only where primitives were or are must look
// exactly like the whole frame drawn from scratch, frame after frame.
#include "LofiRig.h"
#include "lofi/LofiView.h"
#include "platform/gpu/GpuSurface.h"

#include <cmath>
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
            const auto rects = kept.renderKept(target, float(i) / 24);
            ASSERT_TRUE(rects) << i;
            if (i == 0)
                EXPECT_EQ(area(*rects), all);
            else
                EXPECT_LT(area(*rects), all / 2) << i;
            EXPECT_LE(compare(target->toImage(), expected).largest, 1) << "frame " << i;
        }
    }
}

TEST(LofiKeptFrame, DrawsNothingWhenNothingMovesAndEverythingWhenThePaintingDoes)
{
    Rig rig(gradient(320, 180), [](Sketch& n, Sketch&, float, float) { n.rect(10, 10, 30, 30, { 1, 0, 0 }, 1); });
    ASSERT_TRUE(rig.renderer);
    const GpuTexturePtr target = keptTarget(320, 180);
    const auto frame = [&] {
        const auto rects = rig.renderKept(target, 1);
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
            EXPECT_TRUE(rig.renderKept(target, 1));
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
    ShownWindow window(320, 180);
    ASSERT_TRUE(window.exposed());
    GpuSurface& surface = window.surface;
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
}

TEST(LofiKeptFrame, EachTierHoldsOnlyTheTexturesItPresents)
{
    // Full frames measure the tier, then the view settles on the kept frame: from then on the
    // surface's own drawables are not shown and must not stay behind.
    ShownWindow window(320, 180);
    ASSERT_TRUE(window.exposed());
    GpuSurface& surface = window.surface;
    const auto frame = std::make_shared<int>(0);
    Rig rig(gradient(320, 180), moving(frame));
    ManualClock media(10);
    auto view = LofiView::make(QSizeF(320, 180), std::move(rig.renderer), 1, media);
    ASSERT_TRUE(view);
    const auto draw = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            ++*frame;
            media.advance(1.0 / 24);
            ASSERT_TRUE(view->draw(surface));
        }
    };
    // Frames that go in as pixels are read back at commit: one drawable is enough.
    const int fullDrawables = surface.presentsPixels() ? 1 : 2;

    view->setForcedTier(DrawTiers::Tier::full);
    draw(3);
    EXPECT_EQ(surface.drawablesHeld(), fullDrawables);
    EXPECT_FALSE(view->keptFrame());

    view->setForcedTier(DrawTiers::Tier::economical);
    draw(3);
    EXPECT_EQ(surface.drawablesHeld(), 0);
    EXPECT_TRUE(view->keptFrame());

    // Measured again (full frames): the drawables come back when asked for.
    view->setForcedTier(DrawTiers::Tier::full);
    draw(2);
    EXPECT_EQ(surface.drawablesHeld(), fullDrawables);
    GPU::shared().queue->waitUntilInFlightAtMost(0);
}

TEST(LofiKeptFrame, TierIsMeasuredFromTheFirstFullFramesAndAgainForOtherEffects)
{
    ShownWindow window(320, 180);
    ASSERT_TRUE(window.exposed());
    GpuSurface& surface = window.surface;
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
}

// The cheap ways of drawing (strips through a mask cut to where the mask lets them show; a
// pixel-art scene's layers composed in one pass over the art pixels they may hold) draw the
// picture of the plain way, whole and kept, and a kept frame is drawn again only near what
// moves.
TEST(LofiKeptFrame, CheapPassesDrawThePlainPictureAndRedrawOnlyNearWhatMoves)
{
    struct Case {
        const char* name;
        bool pixel;
        QSize target;
        std::vector<LofiMask> masks;
        Draw draw;
        int right;   // no kept rectangle reaches past this column
    };
    const auto frame = std::make_shared<int>(0);
    // Painted rows of the whole width, through a mask on the left fifth, swaying sideways.
    const Draw rows = [frame](Sketch& n, Sketch&, float W, float H) {
        n.mask = 1;
        n.alpha = 0.6f;
        for (float y = 0.4f * H; y < 0.9f * H; y += 3) {
            const float dx = 2.5f * std::sin(0.3f * y + 0.9f * float(*frame));
            n.strip(W / 2 + dx, y + 1.5f, W / 2, 1.5f, dx, 0, 1);
        }
        n.mask = 0;
    };
    // Specks that step about in both layers, on the left half of the picture.
    const Draw specks = [frame](Sketch& n, Sketch& a, float, float) {
        const int i = *frame;
        for (int k = 0; k < 40; ++k) {
            const float x = float((k * 37 + 5 * i) % 150), y = float((k * 53 + 3 * i) % 170);
            n.px(x, y, { 1, 0.9f, 0.8f }, 0.3f + 0.015f * float(k));
            if (k % 4 == 0)
                a.glow(x + 0.5f, y + 0.5f, 3, { 1, 0.6f, 0.3f }, 0.5f);
        }
        n.rect(20 + float(i), 30, 24 + float(i), 31, { 0, 0, 1 }, 1);
    };
    // Rows of the painting a pixel to the side and a wide glow, both through a mask over the
    // lower left of a pixel-art picture (a puddle's reflection, a lamp's light on it).
    const Draw puddle = [frame](Sketch& n, Sketch& a, float, float) {
        const int i = *frame;
        n.mask = a.mask = 1;
        for (int r = 80; r < 178; ++r) {
            const int off = (r + i) % 3 - 1;
            if (off != 0)
                n.strip(160.0f + float(off), float(r) + 0.5f, 160, 0.5f, float(off), 0, 1);
        }
        a.glow(70, 120, 90, { 1, 0.6f, 0.3f }, 0.3f + 0.1f * float(i % 2));
        n.mask = a.mask = 0;
    };
    // Soft blobs and rain falling on the left (blobs over and screened) and a light through a
    // mask that brightens and dims (a lamp's cone).
    const Draw blobs = [frame](Sketch& n, Sketch& a, float, float) {
        const int i = *frame;
        for (int k = 0; k < 30; ++k) {
            const float x = 10 + float((k * 29) % 130), y = float((k * 41 + 7 * i) % 250) + 0.37f * float(k);
            n.sprite(x, y, 2 + 0.3f * float(k % 7), 2 + 0.3f * float(k % 7), -1, { 1, 1, 1 }, 0.4f + 0.02f * float(k));
            if (k % 3 == 0)
                a.sprite(x + 3, y, 5, 5, -1, { 1, 0.8f, 0.6f }, 0.8f);
        }
        // Rain: lines thick and thinner than a pixel, slanted.
        for (int k = 0; k < 12; ++k) {
            const float x = 12 + float(k * 11), y = float((k * 57 + 13 * i) % 230);
            n.line({ x, y }, { x + 2.3f, y + 25 }, 0.3f + 0.1f * float(k % 5), { 0.8f, 0.85f, 1 }, 0.3f);
        }
        n.mask = a.mask = 1;
        a.rect(20.5f, 40, 140, 200.5f, { 1, 0.86f, 0.63f }, 0.2f + 0.05f * float(i % 3));
        n.rect(30, 150.25f, 120, 180, { 0.1f, 0.1f, 0.3f }, 0.35f);
        n.mask = a.mask = 0;
    };
    // Rain beyond two windows: slanted lines thick and thinner than a pixel, falling through
    // the edges of the masks they are drawn through (the first half through one, the rest
    // through the other).
    const Draw rain = [frame](Sketch& n, Sketch&, float, float) {
        const int i = *frame;
        for (int k = 0; k < 24; ++k) {
            n.mask = k < 12 ? 1 : 2;
            const float x = 8 + float(k * 5.5f), y = float((k * 37 + 17 * i) % 250) - 20.3f;
            n.line({ x, y }, { x + 1.7f, y + 9 + float(k % 4) * 7 }, 0.25f + 0.15f * float(k % 5),
                   { 0.78f, 0.83f, 1 }, 0.25f + 0.03f * float(k % 6));
        }
        n.mask = 0;
    };
    const std::vector<Case> cases = {
        { "rain through masks", false, { 480, 270 },
          { LofiMask::poly({ { 0.03f, 0.15f }, { 0.22f, 0.05f }, { 0.28f, 0.7f }, { 0.05f, 0.95f } }),
            LofiMask::rects({ { 0.1f, 0.3f, 0.2f, 0.6f } }) },
          rain, 191 },
        { "strips through a mask", false, { 480, 270 }, { LofiMask::rects({ { 0, 0, 0.2f, 1 } }) }, rows, 160 },
        { "soft blobs, rectangles through a mask", false, { 480, 270 },
          { LofiMask::poly({ { 0.05f, 0.1f }, { 0.3f, 0.2f }, { 0.25f, 0.9f }, { 0.02f, 0.8f } }) }, blobs, 191 },
        { "pixel-art layers", true, { 640, 360 }, {}, specks, 319 },
        // Art pixels that end inside target pixels: quads of one layer alone reach into the next.
        { "pixel-art layers at a fractional scale", true, { 701, 397 }, {}, specks, 700 },
        { "pixel-art layers through a mask", true, { 640, 360 }, { LofiMask::rects({ { 0, 0.5f, 0.4f, 1 } }) },
          puddle, 255 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.target.width(), h = c.target.height();
        Rigs rigs(gradient(320, 180), c.draw, c.pixel, c.masks);
        ASSERT_TRUE(rigs.made());
        Rig &plain = rigs.plain, &lean = rigs.lean, &kept = rigs.kept;
        const GpuTexturePtr target = keptTarget(w, h);
        for (int i = 0; i < 6; ++i) {
            *frame = i;
            const float t = float(i) / 24;
            const QImage expected = plain.render(w, h, 1, t);
            EXPECT_LE(compare(lean.render(w, h, 1, t), expected).largest, 1) << "whole frame " << i;
            const auto rects = kept.renderKept(target, t);
            ASSERT_TRUE(rects) << i;
            EXPECT_LE(compare(target->toImage(), expected).largest, 1) << "kept frame " << i;
            if (i == 0)
                continue;
            EXPECT_FALSE(rects->empty()) << i;
            for (const QRect& r : *rects)
                EXPECT_LE(r.right(), c.right) << "frame " << i << ": " << r.x() << "..." << r.right();
        }
    }
}
