/*
 * Bakes masks into RGBA texels and checks which pixels they cover. A mask is built from runs,
 * panes, polygons, ellipses or rects, or combined from other masks with minus, inverse and union_.
 * bakeMaskTexels then gives each of the first four masks in the list its own channel, at 320 x 180
 * for a pixel bake and 640 x 360 for a painted one. Most checks go through covered, which turns
 * one channel into a set of pixels, or through count, which takes the size of that set.
 */
#include "lofi/Lofi.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Channel 0 of a one-mask bake as a set of covered pixels (any value above 0).
std::set<std::pair<int, int>> covered(const LofiMaskTexels& t, int channel = 0)
{
    // A partly covered texel counts the same as a full one here, so tests that care about the
    // value itself read it with at or from rgba.
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            if (t.at(x, y, channel) > 0)
                pixels.insert({x, y});
    return pixels;
}

// Bakes the mask alone, so it lands in channel 0, the one covered reads by default.
int count(const LofiMask& m, bool pixel = true) { return int(covered(bakeMaskTexels({m}, pixel)).size()); }

TEST(LofiMask, BakeSizes)
{
    const auto pixel = bakeMaskTexels({}, true);
    EXPECT_EQ(pixel.width, 320);
    EXPECT_EQ(pixel.height, 180);
    EXPECT_EQ(pixel.rgba.size(), 320u * 180 * 4);
    const auto painted = bakeMaskTexels({}, false);
    EXPECT_EQ(painted.width, 640);
    EXPECT_EQ(painted.height, 360);
    // No masks: every channel 0.
    for (std::uint8_t v : painted.rgba)
        ASSERT_EQ(v, 0);
}

struct RunCase {
    const char* what;
    // Triples of first column, row and end column, with the end column left out.
    std::vector<std::uint16_t> runs;
    std::set<std::pair<int, int>> pixels;
};

TEST(LofiMask, RunsCoverExactlyTheirArtPixels)
{
    // In the seven-value case {0, 0, 2} covers columns 0 and 1 of row 0, {3, 1, 4} covers column 3
    // of row 1, and the 7 starts no run. A run whose end equals its start covers nothing.
    const RunCase cases[] = {
        {"two values", {10, 5}, {}},
        {"empty run", {10, 5, 10}, {}},
        {"one pixel", {10, 5, 11}, {{10, 5}}},
        {"seven values: two runs, the seventh ignored", {0, 0, 2, 3, 1, 4, 7}, {{0, 0}, {1, 0}, {3, 1}}},
        {"last column", {318, 179, 320}, {{318, 179}, {319, 179}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(covered(bakeMaskTexels({LofiMask::runs(c.runs)}, true)), c.pixels) << c.what;
}

TEST(LofiMask, APaintedRunCoversATwoByTwoBlock)
{
    // A painted bake has two texels per art pixel each way, so column 10 becomes 20 and 21, and
    // row 5 becomes 10 and 11.
    const auto t = bakeMaskTexels({LofiMask::runs({10, 5, 11})}, false);
    const std::set<std::pair<int, int>> block{{20, 10}, {21, 10}, {20, 11}, {21, 11}};
    EXPECT_EQ(covered(t), block);
    for (const auto& [x, y] : block)
        EXPECT_EQ(t.at(x, y, 0), 255);
}

TEST(LofiMask, PanesOnWholePixelsCoverExactlyThem)
{
    // Each pane is left, top, right, bottom, with right and bottom left out: 20 x 5 pixels for the
    // first and 1 x 180 for the second. They don't overlap, so the areas add up.
    const LofiMask m = LofiMask::panes({{10, 20, 30, 25}, {100, 0, 101, 180}});
    const auto pixels = covered(bakeMaskTexels({m}, true));
    EXPECT_EQ(pixels.size(), 20u * 5 + 180);
    EXPECT_TRUE(pixels.count({10, 20}) && pixels.count({29, 24}) && pixels.count({100, 179}));
    EXPECT_FALSE(pixels.count({30, 24}) || pixels.count({29, 25}) || pixels.count({9, 20}));
    // Smoothed, whole-pixel edges stay hard: every value 0 or 255.
    const auto painted = bakeMaskTexels({m}, false);
    EXPECT_EQ(covered(painted).size(), 4 * pixels.size());
    for (std::size_t i = 0; i < painted.rgba.size(); i += 4)
        ASSERT_TRUE(painted.rgba[i] == 0 || painted.rgba[i] == 255);
}

TEST(LofiMask, PaintingInOrder)
{
    // The two squares are disjoint, 100 and 400 pixels, so the counts below are plain sums and
    // differences from the 57600 pixels of the canvas.
    const LofiMask a = LofiMask::panes({{10, 10, 20, 20}});
    const LofiMask far = LofiMask::panes({{100, 100, 120, 120}});
    const auto aPixels = covered(bakeMaskTexels({a}, true));
    ASSERT_EQ(aPixels.size(), 100u);
    EXPECT_EQ(covered(bakeMaskTexels({LofiMask::minus(a, far)}, true)), aPixels);
    EXPECT_EQ(count(LofiMask::minus(a, a)), 0);
    // A polygon without points covers nothing, so its inverse is the full canvas.
    EXPECT_EQ(count(LofiMask::inverse(LofiMask::poly({}))), 320 * 180);
    EXPECT_EQ(count(LofiMask::inverse(a)), 320 * 180 - 100);
    EXPECT_EQ(count(LofiMask::union_({a, far})), 100 + 400);
    // An inverse inside a union repaints the whole canvas.
    EXPECT_EQ(count(LofiMask::union_({far, LofiMask::inverse(a)})), 320 * 180 - 100);
    // A nested minus flips the colour again for its inner part.
    EXPECT_EQ(count(LofiMask::inverse(LofiMask::minus(far, a))), 320 * 180 - 400);
}

// Nonzero winding: the middle of a self-crossing star is filled.
TEST(LofiMask, PolygonsFillByNonzeroWinding)
{
    // Each edge skips a tip, so the outline winds twice around the middle. The even-odd rule,
    // which inPoly follows, would leave that part empty.
    const LofiMask star = LofiMask::artPoly({{160, 10}, {219, 170}, {70, 70}, {250, 70}, {101, 170}});
    const auto t = bakeMaskTexels({star}, true);
    EXPECT_EQ(t.at(160, 95, 0), 255);  // the pentagon in the middle
    EXPECT_EQ(t.at(160, 30, 0), 255);  // a point of the star
    EXPECT_EQ(t.at(10, 95, 0), 0);
}

TEST(LofiMask, PixelMasksHoldOnlyZeroAnd255)
{
    // The fractional coordinates put edges inside pixels, where a smoothed bake would give values
    // between 0 and 255. Four masks are used so that all four channels are tested.
    const std::vector<LofiMask> masks{
        LofiMask::artPoly({{3.3f, 7.1f}, {200.7f, 20.2f}, {90.5f, 170.9f}}),
        LofiMask::ellipses({{0.5f, 0.5f, 0.23f, 0.17f}, {0.1f, 0.1f, 0.05f, 0.3f}}),
        LofiMask::rects({{0.013f, 0.021f, 0.4567f, 0.8901f}}),
        LofiMask::minus(LofiMask::ellipses({{0.3f, 0.6f, 0.2f, 0.2f}}), LofiMask::artPoly({{0, 0}, {320, 0}, {0, 180}})),
    };
    const auto t = bakeMaskTexels(masks, true);
    int on[4] = {};
    for (std::size_t i = 0; i < t.rgba.size(); ++i) {
        ASSERT_TRUE(t.rgba[i] == 0 || t.rgba[i] == 255) << i;
        // Bytes are interleaved, so i % 4 is the channel. The counts make sure below that no mask
        // passes merely by being empty.
        on[i % 4] += t.rgba[i] == 255;
    }
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(on[c], 100) << c;
}

TEST(LofiMask, EllipseFillsItsInscribedArea)
{
    // Radius 0.25 of the width and height: an ellipse of 160 x 90 art pixels.
    const auto pixels = covered(bakeMaskTexels({LofiMask::ellipses({{0.5f, 0.5f, 0.25f, 0.25f}})}, true));
    // The half axes are 80 and 45, which gives about 11310 pixels. The 2% leaves some 226 for the
    // stepped outline.
    const double area = 3.14159265 * 80 * 45;
    EXPECT_NEAR(double(pixels.size()), area, area * 0.02);
    EXPECT_TRUE(pixels.count({160, 90}));
    // The ellipse spans columns 80 to 240 and starts at row 45, so these three points lie just
    // outside it.
    EXPECT_FALSE(pixels.count({79, 90}) || pixels.count({241, 90}) || pixels.count({160, 44}));
}

TEST(LofiMask, FifthMaskIsLeftOutAndChannelsFollowTheOrder)
{
    std::vector<LofiMask> masks;
    // Mask i covers only pixel i of row 0, so a lit pixel tells which mask a channel holds. Pixel
    // 4 must stay 0 in every channel: the fifth mask neither replaces nor joins another.
    for (int i = 0; i < 5; ++i)
        masks.push_back(LofiMask::runs({std::uint16_t(i), 0, std::uint16_t(i + 1)}));
    const auto t = bakeMaskTexels(masks, true);
    for (int c = 0; c < 4; ++c)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(t.at(x, 0, c), x == c ? 255 : 0) << c << ", " << x;
}

} // namespace
