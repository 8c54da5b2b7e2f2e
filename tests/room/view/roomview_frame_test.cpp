// The kept frame: what it redraws each frame, and that what it shows is the frame the
// passes draw whole.
#include "RoomViewRig.h"
#include "platform/Thumbnails.h"
#include "room/Burning.h"
#include "room/RoomRegions.h"

#include <QDir>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <set>

using namespace roomtest;

namespace {

// One frame of the kept frame at the clock's time, committed and waited for.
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

// The largest difference of any channel, and how many pixels differ by more than `by`.
std::pair<int, int> difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int by)
{
    int largest = 0, count = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
        int d = 0;
        for (std::size_t c = 0; c < 4; ++c)
            d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        largest = std::max(largest, d);
        count += d > by;
    }
    return { largest, count };
}

// A burning lodge at night with two papers in the air and a log being dragged: the kept
// frame drawn frame by frame.
struct BusyRoom {
    Rig rig { QStringLiteral("lodge"), QSizeF(960, 540) };
    BusyRoom()
    {
        rig.burning();
        rig.model.frost = 0.8;
        rig.settle(QStringLiteral("night"));
        const QRectF fire = rig.view->rect(rig.scene->layout().firebox);
        for (int i = 0; i < 2; ++i) {
            GpuTexturePtr sheet = Burning::texture(FileThumbnailer::drawnSheet(256, false), 256);
            rig.view->burns().items.push_back(
                rig.view->paperItem(sheet, fire.topLeft() - QPointF(120, 80), i, {}));
        }
        rig.view->setDrag(RoomView::Drag::log);
        rig.view->setDragPos(QPointF(200, 420));
    }
    // Frames an eighth of a second apart, the log moving towards the fire.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            rig.media.advance(0.125);
            rig.view->setDragPos(rig.view->dragPos() + QPointF(25, -6));
            frame(rig);
        }
    }
};

// The logs layer as it stands, every texel (16-bit channels).
std::vector<std::uint16_t> logsTexels(Rig& rig)
{
    const GpuTexturePtr& texture = rig.view->logsLayer();
    EXPECT_TRUE(texture);
    std::vector<std::uint16_t> texels(texture ? std::size_t(texture->width()) * std::size_t(texture->height()) * 4 : 0);
    if (texture)
        texture->getBytes(texels.data(), std::size_t(texture->width()) * 8, { 0, 0, texture->width(), texture->height() });
    return texels;
}

} // namespace

TEST(RoomViewFrame, WhatAFrameRedrawsShowsTheSameAsTheWholeFrame)
{
    BusyRoom room;
    room.frames(5);
    ASSERT_FALSE(room.rig.view->burns().items.empty());
    const auto kept = pixels(room.rig.view->frameTexture());
    // Everything again at the same moment, with the same light held.
    room.rig.view->invalidate();
    const auto damage = frame(room.rig);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage.front(), QRect(QPoint(0, 0), room.rig.view->drawableSize()));
    const auto whole = pixels(room.rig.view->frameTexture());
    // Where a light step left the painting, it moved by less than a whole step.
    const auto [largest, count] = difference(kept, whole, 0);
    EXPECT_LE(largest, 1) << count << " pixels differ";

    // Without light there are no light steps: every pixel as the whole frame draws it.
    Rig dark(QStringLiteral("lodge"), QSizeF(960, 540));
    dark.cold(0.8);
    dark.settle(QStringLiteral("night"));
    dark.view->setDrag(RoomView::Drag::log);
    for (int i = 0; i < 5; ++i) {
        dark.media.advance(0.125);
        dark.view->setDragPos(QPointF(200 + 25 * i, 420 - 6 * i));
        frame(dark);
    }
    const auto darkKept = pixels(dark.view->frameTexture());
    dark.view->invalidate();
    frame(dark);
    const auto [darkLargest, darkCount] = difference(darkKept, pixels(dark.view->frameTexture()), 0);
    EXPECT_EQ(darkLargest, 0) << darkCount << " pixels differ";
}

TEST(RoomViewFrame, TheCheaperPassesDrawWhatTheFullPassesDraw)
{
    BusyRoom room;
    room.frames(3);
    room.rig.view->invalidate();
    frame(room.rig);
    const auto kept = pixels(room.rig.view->frameTexture());
    // The passes as they draw a frame whole, with the same record.
    const auto u = room.rig.view->frameUniforms();
    ASSERT_TRUE(u);
    const auto reference = pixels(room.rig.render(*u));
    // The logs layer keeps its colours in half floats.
    const auto [largest, count] = difference(kept, reference, 1);
    EXPECT_LE(largest, 2);
    EXPECT_LT(count, 20);
}

TEST(RoomViewFrame, OnlyWhatMovesIsDrawnAgain)
{
    // The lodge with the fire out and the light gone: only the snow behind the panes moves.
    Rig rig(QStringLiteral("lodge"), QSizeF(960, 540));
    rig.cold(0);
    rig.settle(QStringLiteral("night"));
    rig.view->advance(60);
    frame(rig);
    const int whole = rig.view->fullRedraws();
    QRegion panes;
    const auto u = rig.uniforms();
    for (const LayoutRect& pane : rig.scene->layout().usedPanes()) {
        const QRectF r = rig.view->rect(pane);
        panes += QRectF(r.x() * u.scale, r.y() * u.scale, r.width() * u.scale, r.height() * u.scale).toAlignedRect();
    }
    // The snow moves on 12 times a second: at 24 frames a second every other frame redraws
    // the panes and the others nothing.
    int drawn = 0;
    for (int i = 0; i < 12; ++i) {
        rig.media.advance(1.0 / 24);
        const auto damage = frame(rig);
        drawn += !damage.empty();
        for (const QRect& r : damage)
            EXPECT_TRUE(panes.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    EXPECT_GE(drawn, 5);
    EXPECT_LE(drawn, 7);
    EXPECT_EQ(rig.view->fullRedraws(), whole);

    // A room without panes at rest draws nothing at all.
    Rig camp(QStringLiteral("pixelcamp"), QSizeF(960, 540));
    camp.cold(0);
    camp.model.charAmt = 0;
    camp.settle(QStringLiteral("night"));
    camp.view->advance(60);
    frame(camp);
    camp.media.advance(1.0 / 24);
    EXPECT_TRUE(frame(camp).empty());
}

TEST(RoomViewFrame, TheRoomsLightFollowsTheFireInSteps)
{
    Rig rig(QStringLiteral("lodge"), QSizeF(960, 540));
    rig.burning();
    rig.settle(QStringLiteral("night"));
    frame(rig);
    const int wholeBefore = rig.view->fullRedraws(), stepsBefore = rig.view->lightSteps();
    const QRect drawable(QPoint(0, 0), rig.view->drawableSize());
    std::vector<float> shown;
    for (int i = 0; i < 48; ++i) {
        SCOPED_TRACE(i);
        rig.media.advance(1.0 / 24);
        const int steps = rig.view->lightSteps();
        frame(rig);
        const auto u = rig.view->frameUniforms();
        ASSERT_TRUE(u);
        // What the painting gets is a whole number of steps.
        const float held = std::clamp(u->light * u->fx.x, 0.0f, 1.0f);
        EXPECT_NEAR(held / RoomView::lightStep, std::round(held / RoomView::lightStep), 1e-3);
        if (rig.view->lightSteps() == steps)
            continue;
        // Outside the opening (whose layer holds the light of its own, 6 times a second) a
        // light step shows, within one 8-bit step, the whole frame drawn with that light.
        const auto kept = pixels(rig.view->frameTexture());
        const auto reference = pixels(rig.render(*u));
        const QRect opening = QRectF(u->firebox.x, u->firebox.y, u->firebox.z, u->firebox.w).toAlignedRect();
        int largest = 0, count = 0;
        for (int y = 0; y < drawable.height(); ++y)
            for (int x = 0; x < drawable.width(); ++x) {
                if (opening.contains(x, y))
                    continue;
                const std::size_t at = (std::size_t(y) * std::size_t(drawable.width()) + std::size_t(x)) * 4;
                int d = 0;
                for (std::size_t c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(int(kept[at + c]) - int(reference[at + c])));
                largest = std::max(largest, d);
                count += d > 0;
            }
        EXPECT_LE(largest, 1) << count << " pixels differ";
        shown.push_back(held);
    }
    // Two seconds of a flickering fire: the light moved on at its rate, without drawing the
    // whole room.
    EXPECT_EQ(rig.view->fullRedraws(), wholeBefore);
    const int steps = rig.view->lightSteps() - stepsBefore;
    EXPECT_GE(steps, int(2 * RoomView::lightStepsPerSecond) - 1);
    EXPECT_LE(steps, int(2 * RoomView::lightStepsPerSecond) + 1);
    std::set<float> distinct(shown.begin(), shown.end());
    EXPECT_GE(int(distinct.size()), steps / 2);
}

TEST(RoomViewFrame, EveryPlainRoomTakesItsLightWithinAStepOfTheWholeFrame)
{
    // The painting pixel on pixel and filtered, pixel art, snowy and rainy panes.
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
    } cases[] = {
        { "lodge", "night", { 960, 540 } },
        { "lodge", "dusk", { 700, 500 } },
        { "lodge", "day", { 960, 540 } },
        { "maple", "night", { 960, 540 } },
        { "maple", "day", { 800, 600 } },
        { "pixelcabin", "night", { 800, 450 } },
        { "pixelcabin", "day", { 800, 450 } },
        { "pixelvillage", "dusk", { 640, 480 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        Rig rig(QString::fromLatin1(c.room), c.frame);
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.model.frost = 0.8;
        rig.settle(QString::fromLatin1(c.time));
        frame(rig);
        const QRect drawable(QPoint(0, 0), rig.view->drawableSize());
        int checked = 0;
        for (int i = 0; i < 12 && checked < 3; ++i) {
            rig.media.advance(1.0 / 24);
            const int steps = rig.view->lightSteps();
            frame(rig);
            if (rig.view->lightSteps() == steps)
                continue;
            ASSERT_TRUE(rig.view->lightFromTerms());
            // The terms keep the cold and lit colour bytes only (three a pixel, a byte each);
            // the spill's terms, a row's worth, and the frame's bytes on their way in small
            // runs of rows.
            const double drawnPixels = double(drawable.width()) * drawable.height();
            EXPECT_LE(double(rig.view->lightTermsBytes()), 6 * drawnPixels + 512 * 1024);
            const auto u = rig.view->frameUniforms();
            ASSERT_TRUE(u);
            EXPECT_GT(u->light * u->fx.x, 0.1f);
            // Outside the fire (layers with a light of their own, and flames and sparks beyond
            // the opening in the open rooms), within one 8-bit step of the frame drawn whole
            // with the light held.
            const auto kept = pixels(rig.view->frameTexture());
            const auto reference = pixels(rig.render(*u));
            const QRectF fire(u->firebox.x, u->firebox.y, u->firebox.z, u->firebox.w);
            const QRect opening = fire.adjusted(-0.1 * fire.width(), -0.1 * fire.height(), 0.1 * fire.width(), 0.1 * fire.height())
                                      .toAlignedRect();
            int largest = 0;
            for (int y = 0; y < drawable.height(); ++y)
                for (int x = 0; x < drawable.width(); ++x) {
                    if (opening.contains(x, y))
                        continue;
                    const std::size_t at = (std::size_t(y) * std::size_t(drawable.width()) + std::size_t(x)) * 4;
                    for (std::size_t ch = 0; ch < 3; ++ch)
                        largest = std::max(largest, std::abs(int(kept[at + ch]) - int(reference[at + ch])));
                }
            EXPECT_LE(largest, 1) << "step " << checked;
            ++checked;
        }
        EXPECT_EQ(checked, 3);
        // With VELMORA_ROOM_RENDERS naming a folder the kept frame is written there to look at.
        if (const QString out = qEnvironmentVariable("VELMORA_ROOM_RENDERS"); !out.isEmpty())
            rig.view->frameTexture()->toImage().save(
                QDir(out).filePath(QStringLiteral("kept-%1-%2.png").arg(QLatin1String(c.room), QLatin1String(c.time))));
    }
}

TEST(RoomViewFrame, TheLightComposedWithWiderVectorsGivesTheSameBytes)
{
    // Widths whose rows end on every run: a pixel's three bytes against runs of 8 and 16.
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
    } cases[] = {
        { "lodge", "night", { 960, 540 } },
        { "lodge", "dusk", { 701, 401 } },
        { "pixelcabin", "night", { 803, 452 } },
    };
    struct Restore {
        ~Restore() { RoomView::wideLightCompose() = true; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        std::vector<std::uint8_t> kept[2];
        int steps[2] = {};
        for (int wide = 0; wide < 2; ++wide) {
            RoomView::wideLightCompose() = wide == 1;
            Rig rig(QString::fromLatin1(c.room), c.frame);
            ASSERT_TRUE(rig.view);
            rig.burning();
            rig.settle(QString::fromLatin1(c.time));
            frame(rig);
            for (int i = 0; i < 10; ++i) {
                rig.media.advance(1.0 / 24);
                frame(rig);
            }
            ASSERT_TRUE(rig.view->lightFromTerms());
            steps[wide] = rig.view->lightSteps();
            kept[wide] = pixels(rig.view->frameTexture());
            // The opening's layers hold a light of their own and the sparks: left out.
            const auto u = rig.view->frameUniforms();
            ASSERT_TRUE(u);
            const QRectF fire(u->firebox.x, u->firebox.y, u->firebox.z, u->firebox.w);
            const QRect opening = fire.adjusted(-0.1 * fire.width(), -0.1 * fire.height(), 0.1 * fire.width(), 0.1 * fire.height())
                                      .toAlignedRect();
            const QRect drawable(QPoint(0, 0), rig.view->drawableSize());
            const QRect cut = opening.intersected(drawable);
            for (int y = cut.top(); y <= cut.bottom(); ++y) {
                const std::size_t at = (std::size_t(y) * std::size_t(drawable.width()) + std::size_t(cut.left())) * 4;
                std::fill_n(&kept[wide][at], std::size_t(cut.width()) * 4, 0);
            }
        }
        EXPECT_GE(steps[1], 3);
        EXPECT_EQ(steps[0], steps[1]);
        ASSERT_EQ(kept[0].size(), kept[1].size());
        const auto [largest, count] = difference(kept[0], kept[1], 0);
        EXPECT_EQ(largest, 0) << count << " pixels differ";
    }
}

TEST(RoomViewFrame, SnowBehindThePanesMovesInStepsRainEveryFrame)
{
    Rig snowy(QStringLiteral("lodge"), QSizeF(960, 540));
    Rig rainy(QStringLiteral("maple"), QSizeF(960, 540));
    ASSERT_TRUE(snowy.view && rainy.view);
    const float step = float(1 / RoomView::snowStepsPerSecond);
    for (float t : { 0.0f, 0.04f, 12.5f, 12.51f, 3599.99f }) {
        const float held = snowy.view->windowWeatherTime(t);
        EXPECT_LE(held, t);
        EXPECT_GT(held, t - step - 1e-3f);
        EXPECT_NEAR(held / step, std::round(held / step), 1e-2);
        EXPECT_EQ(rainy.view->windowWeatherTime(t), t);
    }
}

TEST(RoomViewFrame, RainyPanesDrawnFromTheirStillPartsShowWhatTheWindowPassDraws)
{
    struct Case {
        const char* room;
        const char* time;
        bool burning;
        double frost;
    };
    // By day with the fire out and clear glass; at night by the fire with condensation; a
    // pixel-art room, whose effects keep to the art's pixels.
    const Case cases[] = { { "maple", "day", false, 0 }, { "maple", "night", true, 0.9 }, { "pixellake", "night", true, 0.9 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        Rig rig(QString::fromLatin1(c.room), QSizeF(960, 540));
        ASSERT_TRUE(rig.view);
        ASSERT_TRUE(rig.scene->layout().isRainy());
        if (c.burning)
            rig.burning();
        else
            rig.cold(0);
        rig.model.frost = c.frost;
        rig.settle(QString::fromLatin1(c.time));
        frame(rig);
        for (int i = 0; i < 5; ++i) {
            rig.media.advance(1.0 / 24);
            frame(rig);
        }
        const auto u = rig.view->frameUniforms();
        ASSERT_TRUE(u);
        ASSERT_GT(u->paneCount, 0.5f);
        if (c.frost > 0) {
            EXPECT_GT(u->frost, 0.01f);
        }
        // The panes as the window pass draws them whole with the same record (the opening,
        // whose layers keep their own pace, left out).
        const auto kept = pixels(rig.view->frameTexture());
        const auto reference = pixels(rig.render(*u));
        const QRect window = QRectF(u->winBox.x, u->winBox.y, u->winBox.z, u->winBox.w).toAlignedRect().intersected(
            QRect(QPoint(0, 0), rig.view->drawableSize()));
        const QRect opening = QRectF(u->firebox.x, u->firebox.y, u->firebox.z, u->firebox.w).toAlignedRect();
        const int width = rig.view->drawableSize().width();
        int largest = 0, count = 0, compared = 0;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x) {
                if (opening.contains(x, y))
                    continue;
                const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                int d = 0;
                for (std::size_t ch = 0; ch < 3; ++ch)
                    d = std::max(d, std::abs(int(kept[at + ch]) - int(reference[at + ch])));
                largest = std::max(largest, d);
                count += d > 1;
                ++compared;
            }
        ASSERT_GT(compared, 10000);
        EXPECT_LE(largest, 2) << count << " pixels differ by more than one step";
        EXPECT_LT(count, 20);
    }
}

TEST(RoomViewFrame, EachTierDrawsTheSameWeatherBehindThePanes)
{
    // The economical tier draws the snow's and the rain's coverage as one list of triangles,
    // the full tier cell by cell: at a moment the snow's steps share, the panes show the same.
    const struct {
        const char* room;
        const char* time;
    } cases[] = { { "lodge", "night" }, { "lodge", "day" }, { "maple", "day" }, { "pixelcabin", "night" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        Rig rig(QString::fromLatin1(c.room), QSizeF(960, 540));
        ASSERT_TRUE(rig.view);
        rig.cold(0);
        rig.settle(QString::fromLatin1(c.time));
        rig.view->advance(60);
        const auto u = rig.uniforms(12.5f);
        ASSERT_GT(u.paneCount, 0.5f);
        ASSERT_EQ(rig.view->windowWeatherTime(12.5f), 12.5f);
        const auto economical = pixels(rig.render(u));
        const auto later = pixels(rig.render(rig.uniforms(12.5f + float(1.5 / RoomView::snowStepsPerSecond))));
        rig.view->setTier(DrawTiers::Tier::full);
        const auto full = pixels(rig.render(u));
        rig.view->setTier(DrawTiers::Tier::economical);

        const QRect window = QRectF(u.winBox.x, u.winBox.y, u.winBox.z, u.winBox.w).toAlignedRect().intersected(
            QRect(QPoint(0, 0), rig.view->drawableSize()));
        const QRect opening = QRectF(u.firebox.x, u.firebox.y, u.firebox.z, u.firebox.w).toAlignedRect();
        const int width = rig.view->drawableSize().width();
        int largest = 0, count = 0, moved = 0;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x) {
                if (opening.contains(x, y))
                    continue;
                const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                int d = 0, m = 0;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    d = std::max(d, std::abs(int(economical[at + ch]) - int(full[at + ch])));
                    m = std::max(m, std::abs(int(economical[at + ch]) - int(later[at + ch])));
                }
                largest = std::max(largest, d);
                count += d > 0;
                moved += m > 2;
            }
        // The weather is there: a step later it has moved.
        EXPECT_GT(moved, 200);
        // Within a level where a coverage value rounds the other way.
        EXPECT_LE(largest, 1) << count << " pixels differ";
        EXPECT_LT(count, moved / 10);
    }
}

TEST(RoomViewFrame, SnowPlacedOnTheProcessorIsTheCoverageTheListPipelineDraws)
{
    // Early, and late in the shader clock's hour, where the drift is large beside a flake;
    // pixel on pixel and at two pixels a point.
    const struct {
        QSizeF frame;
        double backing;
        float time;
    } cases[] = {
        { { 960, 540 }, 1, 12.5f },
        { { 960, 540 }, 1, 3599.9f },
        { { 700, 500 }, 2, 250.25f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.backing) + " " + std::to_string(c.time));
        Rig rig(QStringLiteral("lodge"), c.frame);
        ASSERT_TRUE(rig.view);
        rig.view->setBackingScale(c.backing);
        rig.cold(0);
        rig.settle(QStringLiteral("night"));
        const auto u = rig.uniforms(c.time);
        const auto coverage = [&] {
            rig.render(u);
            const GpuTexturePtr& texture = rig.view->snowCoverage();
            std::vector<std::uint8_t> bytes(texture ? std::size_t(texture->width()) * std::size_t(texture->height()) : 0);
            if (texture)
                texture->getBytes(bytes.data(), std::size_t(texture->width()), { 0, 0, texture->width(), texture->height() });
            return bytes;
        };
        const auto cpu = coverage();
        RoomView::snowOnProcessor() = false;
        const auto gpu = coverage();
        RoomView::snowOnProcessor() = true;
        ASSERT_EQ(cpu.size(), gpu.size());
        int largest = 0, differ = 0, covered = 0;
        for (std::size_t i = 0; i < cpu.size(); ++i) {
            const int d = std::abs(int(cpu[i]) - int(gpu[i]));
            largest = std::max(largest, d);
            differ += d > 0;
            covered += gpu[i] > 0;
        }
        // Flakes fall there (a few thousand pixels), each as the pipeline draws it; a share
        // may round the other way.
        EXPECT_GT(covered, 2000);
        EXPECT_LE(largest, 1);
        EXPECT_LT(differ, covered / 50) << covered << " pixels covered";
    }
}

TEST(RoomViewFrame, TheOpeningComposedOnTheProcessorShowsWhatTheGpuDraws)
{
    // Burning, dying down in smoke, put out; the painting pixel on pixel and filtered; a
    // pixel-art room, which the GPU always draws.
    enum class Fire { burning, smoking, out };
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
        Fire fire;
        bool onCpu;
    } cases[] = {
        { "lodge", "night", { 960, 540 }, Fire::burning, true },
        { "lodge", "dusk", { 700, 500 }, Fire::burning, true },
        { "lodge", "night", { 960, 540 }, Fire::smoking, true },
        { "maple", "day", { 800, 600 }, Fire::burning, true },
        { "maple", "night", { 960, 540 }, Fire::out, true },
        { "pixelcabin", "night", { 800, 450 }, Fire::burning, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time + " " + std::to_string(int(c.fire)));
        Rig rig(QString::fromLatin1(c.room), c.frame);
        ASSERT_TRUE(rig.view);
        if (c.fire == Fire::out) {
            rig.cold(0.8);
            rig.model.charAmt = 1.0;
        } else {
            rig.burning(c.fire == Fire::smoking ? 40 : 4500);
            rig.model.smoke = c.fire == Fire::smoking ? 0.7 : 0;
        }
        rig.settle(QString::fromLatin1(c.time));
        for (int i = 0; i < 4; ++i) {
            rig.media.advance(1.0 / 24);
            frame(rig);
        }
        // The same moment drawn whole both ways; in a lit room the opening's still parts
        // (the room, the walls lit by the fire) are made on the processor too.
        const int composed = rig.view->firesComposed(), stills = rig.view->fireStillsComposed();
        rig.view->invalidate();
        frame(rig);
        EXPECT_EQ(rig.view->firesComposed() > composed, c.onCpu);
        EXPECT_EQ(rig.view->fireStillsComposed() > stills, c.onCpu && c.fire != Fire::out);
        const auto cpu = pixels(rig.view->frameTexture());
        RoomView::fireOnProcessor() = false;
        rig.view->invalidate();
        frame(rig);
        RoomView::fireOnProcessor() = true;
        const auto gpu = pixels(rig.view->frameTexture());
        // Within a step but for a few pixels where the layers' half floats round otherwise.
        const auto [largest, count] = difference(cpu, gpu, 1);
        EXPECT_LE(largest, 2);
        EXPECT_LT(count, 20);
    }
}

TEST(RoomViewFrame, TheOpeningComposedTwoPixelsAtATimeGivesTheSameBytes)
{
    // Odd widths leave a last pixel to each run of rectangles; smoke and the dying fire take
    // the grate and smoke lanes; a row's pixels near its sparks take the one-pixel way, the
    // rest of that row the wide one.
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
        bool smoking;
    } cases[] = {
        { "lodge", "night", { 961, 541 }, false },
        { "lodge", "dusk", { 703, 499 }, true },
        { "maple", "day", { 801, 601 }, false },
    };
    struct Restore {
        ~Restore() { RoomView::wideFireCompose() = true; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        std::vector<std::uint8_t> kept[2];
        int composed[2] = {}, sparkFrames[2] = {};
        for (int wide = 0; wide < 2; ++wide) {
            RoomView::wideFireCompose() = wide == 1;
            Rig rig(QString::fromLatin1(c.room), c.frame);
            ASSERT_TRUE(rig.view);
            rig.burning(c.smoking ? 40 : 4500);
            rig.model.smoke = c.smoking ? 0.7 : 0;
            rig.settle(QString::fromLatin1(c.time));
            frame(rig);
            const int before = rig.view->firesComposed();
            // Frames that redraw only what moves: the opening in many rectangles.
            for (int i = 0; i < 8; ++i) {
                rig.media.advance(1.0 / 24);
                frame(rig);
                sparkFrames[wide] += RoomView::sparkData(rig.uniforms()).empty() ? 0 : 1;
            }
            composed[wide] = rig.view->firesComposed() - before;
            kept[wide] = pixels(rig.view->frameTexture());
        }
        EXPECT_GE(composed[1], 8);
        EXPECT_EQ(composed[0], composed[1]);
        // A burning fire throws sparks: their rows go the one-pixel way only near them.
        if (!c.smoking) {
            EXPECT_GE(sparkFrames[1], 8);
        }
        ASSERT_EQ(kept[0].size(), kept[1].size());
        const auto [largest, count] = difference(kept[0], kept[1], 0);
        EXPECT_EQ(largest, 0) << count << " pixels differ";
    }
}

TEST(RoomViewFrame, TheOpeningsStillPartsKeptBetweenRedrawsGiveTheSameBytes)
{
    // The logs layer drawn again every frame (a pile given) for a second of light steps, the
    // pile losing logs or gaining them halfway: the room under the opening kept between
    // light steps and the logs layer read over its pieces alone show, frame by frame, what
    // making and reading them whole at every redraw shows.
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
        std::pair<int, float> before, after;
    } cases[] = {
        { "lodge", "night", { 961, 541 }, { 6, 0.2f }, { 2, 0.2f } },
        { "lodge", "dusk", { 703, 499 }, { 2, 0.3f }, { 6, 0.6f } },
        { "maple", "night", { 800, 600 }, { 5, 0.1f }, { 1, 0.1f } },
    };
    struct Restore {
        ~Restore() { RoomView::fireStillsKept() = true; }
    } restore;
    constexpr int frames = 24;
    auto hash = [](const std::vector<std::uint8_t>& bytes) {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        return h;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        std::vector<std::uint64_t> shown[2];
        int stills[2] = {}, rooms[2] = {};
        for (int keep = 0; keep < 2; ++keep) {
            RoomView::fireStillsKept() = keep == 1;
            Rig rig(QString::fromLatin1(c.room), c.frame);
            ASSERT_TRUE(rig.view);
            rig.burning();
            rig.settle(QString::fromLatin1(c.time));
            frame(rig);
            const int stillsBefore = rig.view->fireStillsComposed(), roomsBefore = rig.view->fireRoomsComposed();
            for (int i = 0; i < frames; ++i) {
                rig.view->debugPile = i < frames / 2 ? c.before : c.after;
                rig.media.advance(1.0 / 24);
                frame(rig);
                shown[keep].push_back(hash(pixels(rig.view->frameTexture())));
            }
            stills[keep] = rig.view->fireStillsComposed() - stillsBefore;
            rooms[keep] = rig.view->fireRoomsComposed() - roomsBefore;
        }
        // Made every frame; made whole, the room with them; kept, anew at some light steps only.
        EXPECT_GE(stills[1], frames);
        EXPECT_EQ(stills[0], stills[1]);
        EXPECT_EQ(rooms[0], stills[0]);
        EXPECT_GE(rooms[1], 2);
        EXPECT_LT(rooms[1], stills[1]);
        ASSERT_EQ(shown[0].size(), shown[1].size());
        const auto differ = std::mismatch(shown[0].begin(), shown[0].end(), shown[1].begin());
        EXPECT_TRUE(differ.first == shown[0].end()) << "frame " << (differ.first - shown[0].begin()) << " differs";
    }
}

TEST(RoomViewFrame, PanesComposedOnTheProcessorShowWhatTheGpuDraws)
{
    // Snow behind the panes with and without frost, by night and by day, at a size where the
    // painting is filtered; rain, which the GPU always draws.
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
        double frost;
        bool onCpu;
    } cases[] = {
        { "lodge", "night", { 960, 540 }, 0.0, true },
        { "lodge", "night", { 960, 540 }, 0.8, true },
        { "lodge", "day", { 700, 500 }, 0.5, true },
        { "maple", "day", { 800, 600 }, 0.0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time + " " + std::to_string(c.frost));
        Rig rig(QString::fromLatin1(c.room), c.frame);
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.model.frost = c.frost;
        rig.settle(QString::fromLatin1(c.time));
        // Frames that move the snow on, relight the panes and redraw them.
        const int before = rig.view->panesComposed();
        for (int i = 0; i < 6; ++i) {
            rig.media.advance(1.0 / 24);
            frame(rig);
        }
        EXPECT_EQ(rig.view->panesComposed() > before, c.onCpu);
        // The same moment drawn whole both ways.
        rig.view->invalidate();
        frame(rig);
        const auto cpu = pixels(rig.view->frameTexture());
        RoomView::panesOnProcessor() = false;
        rig.view->invalidate();
        frame(rig);
        RoomView::panesOnProcessor() = true;
        const auto gpu = pixels(rig.view->frameTexture());
        const auto [largest, count] = difference(cpu, gpu, 1);
        EXPECT_LE(largest, 2);
        EXPECT_LT(count, 20);
    }
}

TEST(RoomViewFrame, PanesComposedFromTheFrameBeforeAreThePanesComposedWhole)
{
    // By day with the fire out the snow behind the panes moves alone: each frame composes
    // the panes only where a flake lies now or lay the frame before. Frame by frame, the same
    // room with the panes composed whole each time must show the same bytes, into the kept
    // frame and into the window's pixels, through a step of the frost (the still parts drawn
    // again) and with a log carried over a pane.
    const struct {
        const char* name;
        bool forWindow;
        bool frostStep;
        bool carried;
    } cases[] = {
        { "kept frame", false, false, false },
        { "window", true, false, false },
        { "frost step, a log carried", false, true, true },
        { "window, frost step, a log carried", true, true, true },
    };
    struct Whole {
        Whole() { RoomView::panesWhereSnowMoves() = false; }
        ~Whole() { RoomView::panesWhereSnowMoves() = true; }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rigs[2] { Rig(QStringLiteral("lodge"), QSizeF(700, 500)), Rig(QStringLiteral("lodge"), QSizeF(700, 500)) };
        for (Rig& rig : rigs) {
            ASSERT_TRUE(rig.view);
            rig.cold(0.8);
            rig.settle(QStringLiteral("day"));
            rig.view->setPanesForWindow(c.forWindow);
            if (c.carried)
                rig.view->setDrag(RoomView::Drag::log);
        }
        const QRectF pane = rigs[0].view->rect(rigs[0].scene->layout().usedPanes().front());
        frame(rigs[0]);
        {
            const Whole whole;
            frame(rigs[1]);
        }
        const QSize size = rigs[0].view->drawableSize();
        auto before = pixels(rigs[0].view->frameTexture());
        int fewer = 0;
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            std::vector<QRect> damage[2];
            for (int k = 0; k < 2; ++k) {
                Rig& rig = rigs[k];
                // A little over a snow step: each frame falls in the next one.
                rig.media.advance(1.05 / RoomView::snowStepsPerSecond);
                if (c.frostStep && i == 8)
                    rig.model.frost = 0.9;
                if (c.carried)
                    rig.view->setDragPos(pane.topLeft() + QPointF(pane.width() * (i + 1) / 18, pane.height() / 2));
                std::optional<Whole> whole;
                if (k == 1)
                    whole.emplace();
                damage[k] = frame(rig);
            }
            const auto a = pixels(rigs[0].view->frameTexture()), b = pixels(rigs[1].view->frameTexture());
            const auto [largest, count] = difference(a, b, 0);
            EXPECT_EQ(largest, 0) << count << " pixels differ";
            // What changed is drawn and shown: within what the whole panes draw, and less.
            QRegion drawn[2];
            double area[2] = { 0, 0 };
            for (int k = 0; k < 2; ++k)
                for (const QRect& r : damage[k]) {
                    drawn[k] += r;
                    area[k] += double(r.width()) * r.height();
                }
            EXPECT_TRUE(drawn[0].subtracted(drawn[1]).isEmpty());
            fewer += area[0] < area[1];
            // Every pixel that changed is in what the frame gives to be shown.
            int unshown = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const std::size_t at = (std::size_t(y) * std::size_t(size.width()) + std::size_t(x)) * 4;
                    unshown += std::memcmp(&a[at], &before[at], 4) != 0 && !drawn[0].contains(QPoint(x, y));
                }
            EXPECT_EQ(unshown, 0);
            before = a;
        }
        EXPECT_GE(fewer, 12);
    }
}

TEST(RoomViewFrame, PanesTheGpuDrawsAfterTheProcessorRelitThemShowTheLightHeld)
{
    // The panes composed on the CPU through light steps (their layer on the GPU left behind),
    // then drawn by the GPU's pass from that layer without its being drawn again.
    Rig rig(QStringLiteral("lodge"), QSizeF(960, 540));
    rig.burning(600);
    rig.settle(QStringLiteral("night"));
    frame(rig);
    // The fire grows: the light under the panes moves on by many steps.
    rig.burning(4500);
    const int composedBefore = rig.view->panesComposed(), stepsBefore = rig.view->lightSteps();
    for (int i = 0; i < 36; ++i) {
        rig.media.advance(1.0 / 24);
        frame(rig);
    }
    ASSERT_GT(rig.view->panesComposed(), composedBefore);
    ASSERT_GT(rig.view->lightSteps(), stepsBefore);
    struct OnGpu {
        OnGpu() { RoomView::panesOnProcessor() = false; }
        ~OnGpu() { RoomView::panesOnProcessor() = true; }
    } onGpu;
    const QSize size = rig.view->drawableSize();
    int checked = 0;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        rig.media.advance(1.0 / 24);
        const int composed = rig.view->panesComposed();
        const auto damage = frame(rig);
        EXPECT_EQ(rig.view->panesComposed(), composed);
        const auto u = rig.view->frameUniforms();
        ASSERT_TRUE(u);
        // Where this frame drew the panes, what the whole frame shows with the light held.
        QRegion panes;
        for (const LayoutRect& pane : rig.scene->layout().usedPanes())
            panes += rig.view->rect(pane).toAlignedRect() & QRect(QPoint(0, 0), size);
        QRegion drawn;
        for (const QRect& r : damage)
            drawn += panes.intersected(r);
        if (drawn.isEmpty())
            continue;
        const auto kept = pixels(rig.view->frameTexture());
        const auto reference = pixels(rig.render(*u));
        int largest = 0, count = 0;
        for (const QRect& r : drawn)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const std::size_t at = (std::size_t(y) * std::size_t(size.width()) + std::size_t(x)) * 4;
                    int d = 0;
                    for (std::size_t c = 0; c < 3; ++c)
                        d = std::max(d, std::abs(int(kept[at + c]) - int(reference[at + c])));
                    largest = std::max(largest, d);
                    count += d > 1;
                }
        EXPECT_LE(largest, 2) << count << " pixels differ by more than a step";
        EXPECT_LT(count, 20);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(RoomViewFrame, TheLogsLayerDrawnInPiecesIsTheLayerDrawnWhole)
{
    // Piles as they burn: whole logs, a top log burning away, many logs crossing, a log being
    // dropped, and a pixel-art room (pixels snapped to the art's grid).
    const struct {
        const char* room;
        const char* time;
        std::optional<std::pair<int, float>> pile;
        bool dropping;
    } cases[] = {
        { "lodge", "night", std::nullopt, false },
        { "lodge", "dusk", std::pair { 3, 0.6f }, false },
        { "maple", "day", std::pair { 6, 0.2f }, false },
        { "lodge", "night", std::nullopt, true },
        { "pixelcabin", "night", std::pair { 4, 0.4f }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        Rig rig(QString::fromLatin1(c.room), QSizeF(960, 540));
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.settle(QString::fromLatin1(c.time));
        rig.view->debugPile = c.pile;
        if (c.dropping) {
            rig.view->setDrag(RoomView::Drag::log);
            rig.view->pointerUp(rig.view->rect(rig.scene->layout().firebox).center());
        }
        for (int i = 0; i < 3; ++i) {
            rig.media.advance(1.0 / 24);
            frame(rig);
        }
        // The same moment, the layer drawn again each way.
        auto layer = [&] {
            rig.view->invalidate();
            frame(rig);
            return logsTexels(rig);
        };
        const auto pieces = layer();
        RoomView::logsInPieces() = false;
        const auto whole = layer();
        RoomView::logsInPieces() = true;
        ASSERT_EQ(pieces.size(), whole.size());
        std::size_t covered = 0, differ = 0;
        for (std::size_t i = 3; i < whole.size(); i += 4)
            covered += whole[i] != 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            differ += pieces[i] != whole[i];
        EXPECT_GT(covered, 1000u) << "no logs drawn";
        EXPECT_EQ(differ, 0u) << covered << " texels covered";
    }
}

TEST(RoomViewFrame, TheLogsLayerRedrawnOverAnotherPileHoldsOnlyTheNewPile)
{
    // The layer is cleared only where the pieces drawn before lay and the new ones do not:
    // a pile that loses logs, one that gains them, one that only burns on. Each time the
    // layer drawn over the old pile equals the new pile drawn whole over every texel.
    const struct {
        const char* room;
        std::pair<int, float> before, after;
    } cases[] = {
        { "maple", { 6, 0.2f }, { 3, 0.2f } },
        { "maple", { 2, 0.2f }, { 6, 0.5f } },
        { "lodge", { 4, 0.1f }, { 4, 0.7f } },
        { "pixelcabin", { 5, 0.3f }, { 2, 0.3f } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + std::to_string(c.before.first) + " to " + std::to_string(c.after.first));
        Rig rig(QString::fromLatin1(c.room), QSizeF(960, 540));
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.settle(QStringLiteral("night"));
        rig.view->debugPile = c.before;
        for (int i = 0; i < 3; ++i) {
            rig.media.advance(1.0 / 24);
            frame(rig);
        }
        rig.view->debugPile = c.after;
        auto layer = [&] {
            frame(rig);
            return logsTexels(rig);
        };
        const auto over = layer();
        RoomView::logsInPieces() = false;
        rig.view->invalidate();
        const auto whole = layer();
        RoomView::logsInPieces() = true;
        ASSERT_EQ(over.size(), whole.size());
        std::size_t covered = 0, differ = 0;
        for (std::size_t i = 3; i < whole.size(); i += 4)
            covered += whole[i] != 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            differ += over[i] != whole[i];
        EXPECT_GT(covered, 500u) << "no logs drawn";
        EXPECT_EQ(differ, 0u) << covered << " texels covered";
    }
}

TEST(RoomViewFrame, TheLogsLayerPiecesHoldEveryLogWhereItLiesAndOnlyNearIt)
{
    // The lodge's pile, many logs crossing, a pixel-art room: every pixel whose centre
    // (snapped as the shader snaps it) falls on a log lies in exactly one piece, one that
    // runs that log; and no log runs beyond its upright box, grown as the pieces grow it.
    const struct {
        const char* room;
        std::optional<std::pair<int, float>> pile;
    } cases[] = {
        { "lodge", std::nullopt },
        { "maple", std::pair { 6, 0.2f } },
        { "pixelcabin", std::pair { 4, 0.4f } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        Rig rig(QString::fromLatin1(c.room), QSizeF(1920, 1080));
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.settle(QStringLiteral("night"));
        rig.view->debugPile = c.pile;
        const RoomUniforms u = rig.uniforms();
        const std::vector<LogLayerGPU> logs = rig.view->logLayers(u.firebox, u.scale);
        ASSERT_GE(logs.size(), 3u);
        const QRect box = roomregions::regionPx(u.firebox, u);
        const auto pieces = RoomView::logPieces(u, box, logs);

        std::vector<std::uint32_t> sets(std::size_t(box.width()) * std::size_t(box.height()), 0);
        std::vector<int> owners(sets.size(), 0);
        double run = 0;
        for (const auto& piece : pieces)
            for (const QRect& r : piece.region) {
                run += double(r.width()) * r.height() * std::popcount(piece.logs);
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        ASSERT_TRUE(QRect(0, 0, box.width(), box.height()).contains(x, y));
                        const std::size_t at = std::size_t(y) * std::size_t(box.width()) + std::size_t(x);
                        sets[at] = piece.logs;
                        ++owners[at];
                    }
            }
        EXPECT_EQ(*std::max_element(owners.begin(), owners.end()), 1) << "a pixel drawn by two pieces";

        auto snap = [&](float v, float origin) {
            return u.pix.x < 1.5f ? v : origin + (std::floor((v - origin) / u.pix.x) + 0.5f) * u.pix.x;
        };
        double upright = 0;
        std::size_t onLogs = 0, missed = 0;
        for (std::size_t i = 0; i < logs.size(); ++i) {
            const LogLayerGPU& log = logs[i];
            const float cs = std::abs(log.rot.x), sn = std::abs(log.rot.y);
            // Grown as the pieces are (two pixels, and an art pixel where pixels are snapped),
            // and rounded out to whole pixels, or art pixels.
            const float grow = 2 + (u.pix.x >= 1.5f ? std::ceil(u.pix.x) : 0.0f) + (u.pix.x >= 1.5f ? u.pix.x : 1.0f);
            upright += double(cs * log.rect.z + sn * log.rect.w + 2 * grow) * double(sn * log.rect.z + cs * log.rect.w + 2 * grow);
            for (int y = 0; y < box.height(); ++y)
                for (int x = 0; x < box.width(); ++x) {
                    const float px = snap(float(box.x() + x) + 0.5f, u.pix.y), py = snap(float(box.y() + y) + 0.5f, u.pix.z);
                    const float dx = px - log.rect.x, dy = py - log.rect.y;
                    const float lx = (dx * log.rot.x + dy * log.rot.y) / log.rect.z + 0.5f;
                    const float ly = (-dx * log.rot.y + dy * log.rot.x) / log.rect.w + 0.5f;
                    if (lx < 0 || ly < 0 || lx > 1 || ly > 1)
                        continue;
                    ++onLogs;
                    missed += (sets[std::size_t(y) * std::size_t(box.width()) + std::size_t(x)] >> i & 1u) == 0;
                }
        }
        EXPECT_GT(onLogs, 10000u);
        EXPECT_EQ(missed, 0u) << "of " << onLogs << " pixels on logs";
        EXPECT_LE(run, upright) << "log-pixels run against the upright boxes' " << upright;
    }
}

// The fire layer as the kept frame draws it (the haze around the flames' box, everything
// inside it) against the single pass over every texel: within one level in every target,
// for a big fire, a starving one with smoke, one under a low ceiling and an open fire.
TEST(RoomViewFrame, TheFireLayerDrawnInPartsIsTheLayerDrawnWhole)
{
    struct Case {
        const char* room;
        double catchUp;
        bool smoke;
    };
    const Case cases[] = {
        { "lodge", 1.0, false },
        { "lodge", 0.0, true },
        { "maple", 1.0, false },
        { "pixelcamp", 1.0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room + std::string(c.smoke ? " with smoke" : ""));
        Rig rig(QString::fromLatin1(c.room), QSizeF(960, 540));
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.model.catchUp = c.catchUp;
        rig.settle(QStringLiteral("night"));
        for (int i = 0; i < 3; ++i) {
            rig.media.advance(0.37);
            frame(rig);
        }
        const auto u = rig.view->frameUniforms();
        ASSERT_TRUE(u);
        ASSERT_EQ(rig.view->fireTargets().size(), 3u);
        std::vector<std::vector<float>> parts;
        for (const auto& target : rig.view->fireTargets())
            parts.push_back(target->readFloats());
        // The whole room's passes draw the layer again, in one pass, into the same targets.
        rig.render(*u);
        for (std::size_t t = 0; t < 3; ++t) {
            const auto whole = rig.view->fireTargets()[t]->readFloats();
            ASSERT_EQ(whole.size(), parts[t].size());
            float largest = 0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < whole.size(); ++i)
                if (std::abs(whole[i] - parts[t][i]) > largest) {
                    largest = std::abs(whole[i] - parts[t][i]);
                    at = i;
                }
            EXPECT_LE(largest, 1.0f / 255) << "target " << t << ", texel " << at / 4 << " of "
                                           << rig.view->fireTargets()[t]->width() << " a row";
        }
        // Flames to compare, and smoke where the fire starves.
        float flame = 0, smoke = 0;
        for (std::size_t i = 3; i < parts[1].size(); i += 4) {
            flame = std::max(flame, parts[1][i]);
            smoke = std::max(smoke, parts[2][i]);
        }
        EXPECT_GT(flame, 0.5f);
        if (c.smoke)
            EXPECT_GT(smoke, 0.01f);
        else
            EXPECT_EQ(smoke, 0.0f);
    }
}

// A burning room at rest draws its painting from the light terms: the GPU's paintings go
// unread and are let go. Whatever reads them again (the pile's highlight, a cross-fade, the
// full tier) gets them back first, so the frames are those of a room that kept them, byte
// for byte; and while the room rests they are not brought back.
TEST(RoomViewFrame, PaintingsLetGoWhileUnreadComeBackForWhatReadsThem)
{
    const struct {
        const char* name;
        std::function<void(RoomView&)> act;
    } cases[] = {
        { "pile hovered", [](RoomView& v) { v.setHover(RoomView::Hit::pile); } },
        { "cross-fade", [](RoomView& v) { v.show(QStringLiteral("dawn")); } },
        { "full tier", [](RoomView& v) { v.setTier(DrawTiers::Tier::full); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig parked(QStringLiteral("lodge"), QSizeF(961, 541)), kept(QStringLiteral("lodge"), QSizeF(961, 541));
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                for (Rig* rig : { &parked, &kept }) {
                    rig->media.advance(1.0 / 24);
                    frame(*rig);
                }
            }
        };
        for (Rig* rig : { &parked, &kept }) {
            rig->burning();
            rig->settle(QStringLiteral("night"));
        }
        frames(4);
        ASSERT_TRUE(parked.view->lightFromTerms());
        // The first look only notes what was read; the next lets go of what nothing read since.
        EXPECT_EQ(parked.view->letGoOfUnreadPaintings(), 0);
        frames(6);
        EXPECT_EQ(parked.view->letGoOfUnreadPaintings(), 2);
        ASSERT_TRUE(parked.view->paintingParked());
        frames(6);
        EXPECT_TRUE(parked.view->paintingParked());
        EXPECT_EQ(parked.view->paintingRefills(), 0);
        auto [largest, count] = difference(pixels(parked.view->frameTexture()), pixels(kept.view->frameTexture()), 0);
        EXPECT_EQ(largest, 0) << count << " pixels differ at rest";

        c.act(*parked.view);
        c.act(*kept.view);
        frames(3);
        EXPECT_FALSE(parked.view->paintingParked());
        EXPECT_GE(parked.view->paintingRefills(), 1);
        std::tie(largest, count) = difference(pixels(parked.view->frameTexture()), pixels(kept.view->frameTexture()), 0);
        EXPECT_EQ(largest, 0) << count << " pixels differ";
        // Read every frame now: nothing is let go.
        EXPECT_EQ(parked.view->letGoOfUnreadPaintings(), 0);
        frames(2);
        EXPECT_EQ(parked.view->letGoOfUnreadPaintings(), 0);
    }
}

// A step of the frost draws the frost's layer of the panes alone: no painting is read (one
// let go while the room rests stays so), and the panes show what the whole still layer
// drawn at that frost shows, composed on the processor or drawn by the GPU.
TEST(RoomViewFrame, AStepOfTheFrostReadsNoPaintingAndDrawsTheWholeStillsPanes)
{
    for (const bool onCpu : { true, false }) {
        SCOPED_TRACE(onCpu ? "composed on the processor" : "drawn by the GPU");
        struct Panes {
            explicit Panes(bool on) { RoomView::panesOnProcessor() = on; }
            ~Panes() { RoomView::panesOnProcessor() = true; }
        } panes(onCpu);
        Rig rig(QStringLiteral("lodge"), QSizeF(700, 500));
        ASSERT_TRUE(rig.view);
        rig.cold(0.5);
        rig.settle(QStringLiteral("day"));
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                rig.media.advance(1.05 / RoomView::snowStepsPerSecond);
                frame(rig);
            }
        };
        frames(3);
        EXPECT_EQ(rig.view->letGoOfUnreadPaintings(), 0);
        frames(3);
        EXPECT_EQ(rig.view->letGoOfUnreadPaintings(), 2);
        ASSERT_TRUE(rig.view->paintingParked());
        for (const double frost : { 0.56, 0.7, 0.3 }) {
            SCOPED_TRACE(frost);
            const auto before = pixels(rig.view->frameTexture());
            const int refills = rig.view->paintingRefills();
            rig.model.frost = frost;
            frames(1);
            EXPECT_TRUE(rig.view->paintingParked());
            EXPECT_EQ(rig.view->paintingRefills(), refills);
            const auto stepped = pixels(rig.view->frameTexture());
            EXPECT_GT(difference(before, stepped, 0).second, 0) << "the frost did not move";
            // The same moment with the still layer drawn whole.
            rig.view->invalidate();
            frame(rig);
            const auto [largest, count] = difference(stepped, pixels(rig.view->frameTexture()), 0);
            EXPECT_EQ(largest, 0) << count << " pixels differ";
            // Unread again from here.
            rig.view->letGoOfUnreadPaintings();
            frames(1);
            rig.view->letGoOfUnreadPaintings();
            ASSERT_TRUE(rig.view->paintingParked());
        }
    }
}
