// Where an overlay frame changed: tiles marked from pixels and points, and the rectangles
// that redraw them.
#include "overlay/OverlayDamage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int T = OverlayDamage::tile;

bool inside(const std::vector<GpuRegion>& regions, const QRect& tile)
{
    for (const GpuRegion& g : regions)
        if (QRect(g.x, g.y, g.width, g.height).contains(tile))
            return true;
    return false;
}

// Every marked tile lies inside the rectangles, every rectangle inside the frame.
void expectCovers(const OverlayDamage& d, const std::vector<GpuRegion>& regions)
{
    const QRect frame(QPoint(0, 0), d.pixels());
    for (const GpuRegion& g : regions)
        EXPECT_TRUE(frame.contains(QRect(g.x, g.y, g.width, g.height))) << g.x << "," << g.y << " " << g.width << "x" << g.height;
    for (int r = 0; r < d.rows(); ++r)
        for (int c = 0; c < d.columns(); ++c)
            if (d.marked(c, r)) {
                EXPECT_TRUE(inside(regions, QRect(c * T, r * T, T, T).intersected(frame))) << c << "," << r;
            }
}

} // namespace

TEST(OverlayDamage, MarksTheTilesARectangleTouchesClippedToTheFrame)
{
    OverlayDamage d(QSize(100, 50));   // 13 x 7 tiles, the last ones partly outside
    EXPECT_EQ(d.columns(), 13);
    EXPECT_EQ(d.rows(), 7);
    EXPECT_TRUE(d.isEmpty());
    d.add(QRect(T - 1, 0, 2, 1));   // straddles two tiles
    EXPECT_EQ(d.markedTiles(), 2u);
    EXPECT_TRUE(d.marked(0, 0) && d.marked(1, 0));
    d.add(QRect(-50, -50, 10, 10));   // wholly outside
    d.add(QRect(97, 49, 100, 100));   // the bottom-right corner tile
    EXPECT_EQ(d.markedTiles(), 3u);
    EXPECT_TRUE(d.marked(12, 6));
    const std::vector<GpuRegion> regions = d.regions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[1].x, 96);   // clipped: 4 x 2 pixels are left of the corner tile
    EXPECT_EQ(regions[1].width, 4);
    EXPECT_EQ(regions[1].height, 2);
    d.clear();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.regions().empty());
    d.addAll();
    EXPECT_TRUE(d.isFull());
    ASSERT_EQ(d.regions().size(), 1u);
    EXPECT_EQ(d.pixelCount(), 100u * 50u);
}

TEST(OverlayDamage, PointsAreScaledAndWidenedByAPixelForTheRasteriser)
{
    OverlayDamage d(QSize(200, 200));
    // A shape from (10, 10) to (11.5, 11.5) points at 2 pixels per point: pixels 20 ... 23,
    // and one more all round, 19 ... 24: tiles 2 and 3 both ways.
    d.addPoints(QRectF(10, 10, 1.5, 1.5), 2.0);
    EXPECT_EQ(d.markedTiles(), 4u);
    EXPECT_TRUE(d.marked(2, 2) && d.marked(3, 3));
    // A shape on the very edge of a tile reaches into the next one.
    OverlayDamage e(QSize(200, 200));
    e.addPoints(QRectF(8, 8, 7.5, 7.5), 1.0);
    EXPECT_EQ(e.markedTiles(), 9u);   // 7 ... 16: tiles 0, 1 and 2 both ways
    // Off the frame, or not a number: nothing.
    OverlayDamage f(QSize(200, 200));
    f.addPoints(QRectF(-100, -100, 50, 50), 1.0);
    f.addPoints(QRectF(std::nan(""), 0, 5, 5), 1.0);
    EXPECT_TRUE(f.isEmpty());
}

TEST(OverlayDamage, RegionsCoverEveryMarkedTileInFewRectangles)
{
    OverlayDamage d(QSize(1920, 1080));
    // A flake's few rows of tiles make one rectangle, not one per row.
    d.add(QRect(100, 100, 14, 20));
    std::vector<GpuRegion> regions = d.regions();
    ASSERT_EQ(regions.size(), 1u);
    expectCovers(d, regions);
    // A strip of caps along a window's top edge with a ragged bottom still makes few.
    for (int x = 300; x < 900; x += 3)
        d.add(QRect(x, 400 - (x / 3) % 7, 3, 20 + (x / 3) % 5));
    regions = d.regions();
    expectCovers(d, regions);
    EXPECT_LE(regions.size(), 8u);
    // Scattered flakes: every one covered, two far apart not joined.
    OverlayDamage s(QSize(1920, 1080));
    for (int i = 0; i < 200; ++i)
        s.add(QRect((i * 397) % 1900, (i * 211) % 1060, 12, 15));
    regions = s.regions();
    expectCovers(s, regions);
    EXPECT_LT(s.pixelCount(), 200u * 24u * 32u);
    // Joining runs across gaps covers more pixels in fewer rectangles.
    const std::vector<GpuRegion> joined = s.regions(16);
    expectCovers(s, joined);
    EXPECT_LT(joined.size(), regions.size());
}

TEST(OverlayDamage, NearRectanglesJoinWhileTheBoxRoundThemWastesLittle)
{
    OverlayDamage d(QSize(640, 480));
    d.add(QRect(0, 0, 8, 8));
    d.add(QRect(16, 0, 8, 8));     // one tile apart: the box round both wastes 64 pixels
    d.add(QRect(400, 400, 8, 8));  // far away
    EXPECT_EQ(d.regions().size(), 3u);
    std::vector<GpuRegion> joined = d.regions(0, 64);
    ASSERT_EQ(joined.size(), 2u);
    expectCovers(d, joined);
    EXPECT_EQ(joined[0].x, 0);
    EXPECT_EQ(joined[0].width, 24);
    EXPECT_EQ(d.regions(0, 63).size(), 3u);   // a pixel short
    // Everything joins when anything may be wasted.
    joined = d.regions(0, 640 * 480);
    ASSERT_EQ(joined.size(), 1u);
    expectCovers(d, joined);
}

// Two tiles join exactly when the box round them wastes no more than the spare pixels,
// whichever side of the first the second lies on (the later one may lie to the left).
TEST(OverlayDamage, TwoTilesJoinOnEitherSideWhileTheBoxWastesNoMoreThanTheSpare)
{
    struct Case {
        const char* name;
        QPoint second;   // tile origin in pixels; the first is at (96, 0)
        std::size_t waste;   // pixels of the box round both that neither covers
    };
    const std::vector<Case> cases {
        { "right, same row", { 112, 0 }, 64 },
        { "left, same row", { 80, 0 }, 64 },
        { "right, a row lower", { 112, 8 }, 256 },
        { "left, a row lower", { 80, 8 }, 256 },
        { "far left, a row lower", { 8, 8 }, 1408 },
        { "two rows lower", { 96, 16 }, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayDamage d(QSize(640, 480));
        d.add(QRect(96, 0, T, T));
        d.add(QRect(c.second, QSize(T, T)));
        ASSERT_EQ(d.regions().size(), 2u);
        const std::vector<GpuRegion> joined = d.regions(0, int(c.waste));
        ASSERT_EQ(joined.size(), 1u);
        expectCovers(d, joined);
        EXPECT_EQ(std::size_t(joined[0].width) * std::size_t(joined[0].height), 2 * T * T + c.waste);
        EXPECT_EQ(d.regions(0, int(c.waste) - 1).size(), 2u);
    }
}

// The greedy join over every later rectangle, looked at one by one: what regions() with
// spare must give however it skips the ones out of reach.
std::vector<GpuRegion> joinedOneByOne(std::vector<GpuRegion> rects, std::size_t spare)
{
    std::sort(rects.begin(), rects.end(), [](const GpuRegion& a, const GpuRegion& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const auto area = [](const GpuRegion& r) { return std::size_t(r.width) * std::size_t(r.height); };
    std::vector<bool> gone(rects.size(), false);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (bool grew = !gone[i]; grew;) {
            grew = false;
            GpuRegion& a = rects[i];
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const GpuRegion& b = rects[j];
                if (gone[j])
                    continue;
                const QRect ra(a.x, a.y, a.width, a.height), rb(b.x, b.y, b.width, b.height);
                const QRect box = ra.united(rb), common = ra.intersected(rb);
                const std::size_t shared = common.isEmpty() ? 0 : std::size_t(common.width()) * std::size_t(common.height());
                if (std::size_t(box.width()) * std::size_t(box.height()) > area(a) + area(b) - shared + spare)
                    continue;
                a = GpuRegion { box.x(), box.y(), box.width(), box.height() };
                gone[j] = true;
                grew = true;
            }
        }
    }
    std::vector<GpuRegion> out;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (!gone[i])
            out.push_back(rects[i]);
    return out;
}

// Scattered tiles (the glints of a twinkle), small clusters (flakes) and a few wide runs:
// joining only those within reach gives the rectangles joining every pair would.
TEST(OverlayDamage, JoiningNearRectanglesGivesWhatTryingEveryLaterOneGives)
{
    struct Case {
        const char* name;
        QSize pixels;
        int scattered, clusters, runs;
        int spare;
        unsigned seed;
    };
    const std::vector<Case> cases {
        { "sparse glints, small spare", { 1920, 1080 }, 600, 0, 0, 512, 1 },
        { "dense glints, large spare", { 1920, 1080 }, 2500, 0, 4, 2048, 2 },
        { "flakes and runs", { 1280, 720 }, 100, 300, 12, 512, 3 },
        { "crowded small frame", { 320, 200 }, 400, 40, 3, 4096, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t state = c.seed * 2654435761u;
        const auto random = [&](int n) {
            state = state * 1664525u + 1013904223u;
            return int((state >> 8) % std::uint32_t(n));
        };
        OverlayDamage d(c.pixels);
        for (int i = 0; i < c.scattered; ++i)
            d.add(QRect(random(c.pixels.width()), random(c.pixels.height()), 1, 1));
        for (int i = 0; i < c.clusters; ++i)
            d.add(QRect(random(c.pixels.width()), random(c.pixels.height()), 2 + random(20), 2 + random(20)));
        for (int i = 0; i < c.runs; ++i)
            d.add(QRect(random(c.pixels.width() / 2), random(c.pixels.height()), 100 + random(c.pixels.width() / 2), T));
        const std::vector<GpuRegion> plain = d.regions();
        ASSERT_GT(plain.size(), 50u);
        const std::vector<GpuRegion> want = joinedOneByOne(plain, std::size_t(c.spare));
        const std::vector<GpuRegion> got = d.regions(0, c.spare);
        ASSERT_LT(want.size(), plain.size());   // some joined
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(QRect(got[i].x, got[i].y, got[i].width, got[i].height),
                      QRect(want[i].x, want[i].y, want[i].width, want[i].height)) << i;
        }
        expectCovers(d, got);
    }
}

TEST(OverlayDamage, UnionAndIntersection)
{
    OverlayDamage a(QSize(64, 64)), b(QSize(64, 64));
    a.add(QRect(0, 0, 16, 8));   // tiles (0, 0), (1, 0)
    b.add(QRect(8, 0, 16, 8));   // tiles (1, 0), (2, 0)
    OverlayDamage u = a;
    u.add(b);
    EXPECT_EQ(u.markedTiles(), 3u);
    OverlayDamage i = a;
    i.intersect(b);
    EXPECT_EQ(i.markedTiles(), 1u);
    EXPECT_TRUE(i.marked(1, 0));
    // A damage of another size marks everything when it marks anything.
    OverlayDamage other(QSize(32, 32));
    other.add(QRect(0, 0, 1, 1));
    a.add(other);
    EXPECT_TRUE(a.isFull());
}

// Union, intersection and difference of scattered tiles, on grids whose tile count is and is
// not a whole number of words: each tile as the sets say, and the count of marked tiles.
TEST(OverlayDamage, UnionIntersectionAndDifferenceTileByTile)
{
    struct Case {
        QSize pixels;
        int every;   // about one tile in `every` marked
    };
    const std::vector<Case> cases { { QSize(3 * T, 3 * T), 2 },    { QSize(13 * T - 3, 7 * T), 3 },
                                    { QSize(1920, 1080), 5 },        { QSize(1921, 1081), 2 },
                                    { QSize(T, 1), 1 } };
    std::uint32_t seed = 7;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.pixels.width() << "x" << k.pixels.height());
        OverlayDamage a(k.pixels), b(k.pixels);
        for (int r = 0; r < a.rows(); ++r)
            for (int c = 0; c < a.columns(); ++c) {
                if ((next() >> 8) % std::uint32_t(k.every) == 0)
                    a.markTile(c, r);
                if ((next() >> 8) % std::uint32_t(k.every) == 0)
                    b.markTile(c, r);
            }
        OverlayDamage u = a, i = a, d = a;
        u.add(b);
        i.intersect(b);
        d.subtract(b);
        std::size_t nu = 0, ni = 0, nd = 0;
        for (int r = 0; r < a.rows(); ++r)
            for (int c = 0; c < a.columns(); ++c) {
                ASSERT_EQ(u.marked(c, r), a.marked(c, r) || b.marked(c, r)) << c << "," << r;
                ASSERT_EQ(i.marked(c, r), a.marked(c, r) && b.marked(c, r)) << c << "," << r;
                ASSERT_EQ(d.marked(c, r), a.marked(c, r) && !b.marked(c, r)) << c << "," << r;
                nu += u.marked(c, r);
                ni += i.marked(c, r);
                nd += d.marked(c, r);
            }
        EXPECT_EQ(u.markedTiles(), nu);
        EXPECT_EQ(i.markedTiles(), ni);
        EXPECT_EQ(d.markedTiles(), nd);
        EXPECT_EQ(u.isFull(), nu == std::size_t(a.columns()) * std::size_t(a.rows()));
    }
}
