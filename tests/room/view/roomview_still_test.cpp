// The still a room window shows from its first exposure until its first frame.
#include "RoomViewRig.h"

#include <cmath>
#include <cstdlib>

using roomtest::Rig;

// Drawn by the processor, it is the painting as the base pass draws it unlit (the light of a
// new room rises from nothing): placed at aspect fill, snapped to the art pixel in
// pixel-art rooms and filtered as that pass reads the painting, within two levels.
TEST(RoomViewStill, IsThePaintingAsTheBasePassDrawsItUnlit)
{
    const struct {
        const char* room;
        const char* time;
        QSizeF frame;
    } cases[] = {
        { "lodge", "night", { 1920, 1080 } },
        { "lodge", "day", { 1280, 1024 } },        // narrower: cut at the sides
        { "maple", "dusk", { 900, 1400 } },        // upright: cut much more
        { "pixelcamp", "night", { 1920, 1080 } },  // pixel art: snapped to its art pixel
    };
    // The painting alone: no fire layer, weather, window or firebox pass.
    const roomtest::SkipGuard skip({ QStringLiteral("fire"), QStringLiteral("snow"), QStringLiteral("window"),
                                     QStringLiteral("firebox") });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time);
        Rig rig(QString::fromLatin1(c.room), c.frame);
        ASSERT_TRUE(rig.view);
        rig.cold(0);
        rig.view->show(QString::fromLatin1(c.time));
        ASSERT_TRUE(rig.view->hasStill());
        const QImage still = rig.view->stillPicture();
        ASSERT_FALSE(still.isNull());
        ASSERT_EQ(still.size(), rig.view->drawableSize());
        ASSERT_EQ(still.format(), QImage::Format_RGB32);

        const RoomUniforms u = rig.uniforms();
        ASSERT_EQ(u.light, 0.0f);
        const std::vector<std::uint8_t> drawn = roomtest::pixels(rig.render(u));
        const int w = still.width(), h = still.height();
        int largest = 0, over = 0, compared = 0;
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(still.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // The matchbox is drawn over the painting.
                if (std::hypot(x + 0.5f - u.matchPos.x, y + 0.5f - u.matchPos.y) < 40 * u.scale)
                    continue;
                const std::uint8_t* p = &drawn[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
                const int d = std::max({ std::abs(int(p[0]) - qBlue(line[x])), std::abs(int(p[1]) - qGreen(line[x])),
                                         std::abs(int(p[2]) - qRed(line[x])) });
                largest = std::max(largest, d);
                over += d > 2;
                ++compared;
            }
        }
        EXPECT_GT(compared, w * h * 9 / 10);
        EXPECT_LE(largest, 2) << over << " pixels differ by more than 2 levels";
    }
}

// The decoded painting is let go with the still, and a later painting keeps none.
TEST(RoomViewStill, TheDecodedPaintingGoesWithTheStill)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    EXPECT_TRUE(rig.view->stillPicture().isNull());   // no painting yet
    rig.view->show(QStringLiteral("night"));
    EXPECT_FALSE(rig.view->stillPicture().isNull());
    rig.view->dropStill();
    EXPECT_FALSE(rig.view->hasStill());
    EXPECT_TRUE(rig.view->stillPicture().isNull());
    rig.view->show(QStringLiteral("day"));
    EXPECT_FALSE(rig.view->hasStill());
}

// A window's view reads only the cold painting before its still shows: the lit painting, the
// day's reference colour and the tint wait for finishLoading(), the tint taken from the
// painting already decoded. Loaded then, or by a new time that fades from it, the view draws
// what a view that loaded everything at once draws.
TEST(RoomViewStill, AWindowsViewReadsOnlyTheColdPaintingBeforeItsStill)
{
    const struct {
        const char* room;
        const char* time;
        const char* next;   // shown before finishLoading(), or none
    } cases[] = {
        { "lodge", "night", nullptr },
        { "maple", "dusk", nullptr },
        { "lodge", "night", "day" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " " + c.time + (c.next ? std::string(" then ") + c.next : ""));
        Rig eager(QString::fromLatin1(c.room));
        Rig late(QString::fromLatin1(c.room), { 1920, 1080 }, true);
        ASSERT_TRUE(eager.view && late.view);
        eager.view->show(QString::fromLatin1(c.time));
        late.view->show(QString::fromLatin1(c.time));
        ASSERT_TRUE(eager.view->referenceAverage());
        EXPECT_FALSE(late.view->referenceAverage());
        const std::array<float, 4> white { 1, 1, 1, 1 };
        EXPECT_EQ(late.view->tintA(), white);
        EXPECT_NE(eager.view->tintA(), white);
        EXPECT_EQ(late.view->stillPicture(), eager.view->stillPicture());

        if (c.next) {
            eager.view->show(QString::fromLatin1(c.next));
            late.view->show(QString::fromLatin1(c.next));
            EXPECT_EQ(late.view->tintB(), eager.view->tintB());
        }
        late.view->finishLoading();
        EXPECT_EQ(late.view->referenceAverage(), eager.view->referenceAverage());
        EXPECT_EQ(late.view->tintA(), eager.view->tintA());

        eager.burning();
        late.burning();
        eager.view->advance(3);
        late.view->advance(3);
        EXPECT_EQ(roomtest::pixels(late.render()), roomtest::pixels(eager.render()));
    }
}
