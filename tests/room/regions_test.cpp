// Pixel rectangles of the room's passes from any numbers a layout or a window can give.
#include "room/RoomRegions.h"
#include "room/RoomView.h"

#include <gtest/gtest.h>

#include <limits>

using namespace roomregions;

namespace {
const float notANumber = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST(RoomRegions, WholeNumbersFromAnyFloat)
{
    struct Case {
        double v;
        int expected;
    };
    const Case cases[] = {
        {2.7, 2}, {-2.7, -2}, {0, 0}, {1e9, 100}, {-1e9, -100}, {double(notANumber), -100}, {double(infinity), 100}, {-double(infinity), -100}, {1e300, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(clampedInt(c.v, -100, 100), c.expected);
    }
}

TEST(RoomRegions, RectanglesStayWithinReach)
{
    EXPECT_EQ(integral({ 1.5f, 2.5f, 3.0f, 4.0f }), QRect(QPoint(1, 2), QPoint(4, 6)));
    const Float4 hostile[] = {
        { 1e9f, 0, 10, 10 }, { -1e9f, -1e9f, 2e9f, 2e9f }, { notANumber, notANumber, notANumber, notANumber }, { 0, 0, infinity, infinity }, { -infinity, 0, infinity, 1 },
        { 3e38f, 3e38f, 3e38f, 3e38f },
    };
    RoomUniforms u;
    u.sizePx = { 1920, 1080 };
    for (const Float4& r : hostile) {
        SCOPED_TRACE(r.x);
        const QRect q = integral(r);
        EXPECT_GE(q.left(), -pixelReach);
        EXPECT_LE(q.right(), pixelReach);
        EXPECT_GE(q.top(), -pixelReach);
        EXPECT_LE(q.bottom(), pixelReach);
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(regionPx(r, u)) || regionPx(r, u).isEmpty());
        // In a pixel-art room too.
        RoomUniforms art = u;
        art.pix = { 6, 0, 0, 0 };
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(regionPx(r, art)) || regionPx(r, art).isEmpty());
    }
}

// The fire layer is a texture: its size stays one a GPU makes, whatever the opening.
TEST(RoomRegions, FireLayerSizeIsBounded)
{
    const Float4 boxes[] = { { 0, 0, 300, 200 }, { 0, 0, 1e9f, 1e9f }, { 0, 0, notANumber, notANumber }, { 0, 0, infinity, -infinity }, { 0, 0, -5, 0 } };
    for (const float scale : { 1.0f, 0.0f, notANumber, infinity, 1e-30f }) {
        for (const Float4& box : boxes) {
            SCOPED_TRACE(std::to_string(box.z) + " at scale " + std::to_string(scale));
            RoomUniforms u;
            u.firebox = box;
            u.scale = scale;
            for (const auto tier : { DrawTiers::Tier::economical, DrawTiers::Tier::full }) {
                const QSize size = RoomView::fireLayerSize(u, tier);
                EXPECT_GE(size.width(), 8);
                EXPECT_GE(size.height(), 8);
                EXPECT_LE(size.width(), 4096);
                EXPECT_LE(size.height(), 4096);
            }
        }
    }
    RoomUniforms u;
    u.firebox = { 0, 0, 300, 200 };
    u.scale = 1;
    EXPECT_EQ(RoomView::fireLayerSize(u, DrawTiers::Tier::full), QSize(300, 200));
}
