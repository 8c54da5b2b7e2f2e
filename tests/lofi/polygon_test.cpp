/*
 * Checks the polygon helpers: building, the inside test, bounding boxes and picking a random
 * point. The ptIn tests judge the point with inPoly and count the random draws by replaying Rnd.
 * That stream is shared state, so they reset it before they start and mostly again when they end.
 */
#include "lofi/Lofi.h"

#include <gtest/gtest.h>

namespace {

const Polygon square = poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

TEST(Polygons, PolyKeepsOrderAndCount)
{
    const Polygon p = poly({{1, 2}, {3, 4}, {5, 6}});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (Vec2{1, 2}));
    EXPECT_EQ(p[2], (Vec2{5, 6}));
}

TEST(Polygons, InPolyFollowsStrictComparisons)
{
    // The left and top edges of the square count as inside, the right and bottom ones as outside.
    const struct {
        float x, y;
        bool inside;
    } cases[] = {
        {5, 5, true}, {15, 5, false}, {0, 5, true}, {10, 5, false}, {5, -1, false}, {5, 0, true}, {5, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inPoly(square, c.x, c.y), c.inside) << c.x << ", " << c.y;
    EXPECT_FALSE(inPoly({}, 0, 0));
}

// Even-odd: the middle of a self-crossing star is outside.
TEST(Polygons, InPolyIsEvenOdd)
{
    const Polygon star = poly({{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}});
    EXPECT_FALSE(inPoly(star, 50, 50));
    EXPECT_TRUE(inPoly(star, 50, 10));
}

TEST(Polygons, Boxes)
{
    EXPECT_EQ(polyBox(poly({{3, 4}})), (ARect{3, 4, 3, 4}));
    // Without points there is no extent to measure, and the box falls back to the unit square.
    EXPECT_EQ(polyBox({}), (ARect{0, 0, 1, 1}));
    EXPECT_EQ(polyBox(poly({{3, 4}, {-1, 9}, {2, -5}})), (ARect{-1, -5, 3, 9}));
    EXPECT_EQ(rectsBox({{1, 2, 3, 4}, {0, 5, 2, 6}}), (ARect{0, 2, 3, 6}));
    EXPECT_EQ(rectsBox({{1, 2, 3, 4}}), (ARect{1, 2, 3, 4}));
}

// How many draws a call took: replays the stream from the same start.
int drawsSince(std::uint64_t start, std::uint64_t now)
{
    Rnd::reset(start);
    // The state is compared before each draw, so an unchanged stream gives 0. The limit of 200 is
    // well above the 120 draws ptIn may take; -1 means the state was never met.
    for (int n = 0; n <= 200; ++n) {
        if (Rnd::state() == now)
            return n;
        Rnd::next();
    }
    return -1;
}

TEST(Polygons, PtInFindsAPointInsideWithTwoDrawsPerTry)
{
    const Polygon triangle = poly({{0, 0}, {40, 0}, {0, 5}});
    Rnd::reset();
    for (int i = 0; i < 200; ++i) {
        const auto start = Rnd::state();
        const Vec2 p = ptIn(triangle);
        const auto end = Rnd::state();
        const int draws = drawsSince(start, end);
        // Continues from where ptIn stopped, even if the replay gave up somewhere else.
        Rnd::reset(end);
        ASSERT_GT(draws, 0);
        ASSERT_LE(draws, 120);
        ASSERT_EQ(draws % 2, 0);
        // The first vertex is accepted without being inside only when all 60 tries, two draws
        // each, were used up.
        ASSERT_TRUE(inPoly(triangle, p.x, p.y) || (p == triangle[0] && draws == 120));
    }
    Rnd::reset();
}

TEST(Polygons, PtInFallsBackToTheFirstVertexAfterSixtyMisses)
{
    // No area: every try misses.
    const Polygon flat = poly({{2, 3}, {12, 3}, {7, 3}});
    Rnd::reset();
    EXPECT_EQ(ptIn(flat), (Vec2{2, 3}));
    EXPECT_EQ(drawsSince(Rnd::seed, Rnd::state()), 120);
    Rnd::reset();
}

TEST(Polygons, PtInOfNoPointsDrawsNothing)
{
    Rnd::reset();
    EXPECT_EQ(ptIn({}), (Vec2{0, 0}));
    EXPECT_EQ(Rnd::state(), Rnd::seed);
}

} // namespace
