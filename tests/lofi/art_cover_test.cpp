// Where a pixel-art layer may hold something: the art pixels primitives touch, joined into
// few rectangles, and those rectangles over the layer stretched onto a target.
#include "lofi/LofiArtCover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

LofiPrim prim(int kind, float x, float y, float hx, float hy, Vec2 rot = { 1, 0 }, float par = 0)
{
    LofiPrim p;
    p.geo = { x, y, hx, hy };
    p.rot = { rot.x, rot.y, float(kind), 0 };
    p.par = { par, 0, 0, 0 };
    return p;
}

LofiPrim pixel(int x, int y) { return prim(LofiPrim::rect, x + 0.5f, y + 0.5f, 0.5f, 0.5f); }

bool sameRects(std::vector<QRect> a, std::vector<QRect> b)
{
    const auto order = [](const QRect& p, const QRect& q) {
        return std::make_pair(p.y(), p.x()) < std::make_pair(q.y(), q.x());
    };
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    return a == b;
}

std::string show(const std::vector<QRect>& rects)
{
    std::string s;
    for (const QRect& r : rects)
        s += "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
            + std::to_string(r.height()) + ") ";
    return s;
}

} // namespace

TEST(LofiArtCover, MarkedArtPixelsJoinIntoFewRectangles)
{
    struct Case {
        const char* name;
        std::vector<LofiPrim> prims;
        std::vector<QRect> rects;   // art pixels
    };
    const std::vector<Case> cases = {
        { "none", {}, {} },
        { "one pixel", { pixel(5, 7) }, { QRect(5, 7, 1, 1) } },
        // A quad ending on a pixel's edge does not touch the next pixel; one reaching into it does.
        { "block on the grid", { prim(LofiPrim::rect, 12, 12, 2, 1) }, { QRect(10, 11, 4, 2) } },
        { "block off the grid", { prim(LofiPrim::rect, 12.3f, 12, 2, 1) }, { QRect(10, 11, 5, 2) } },
        { "glow", { prim(LofiPrim::glow, 100, 50, 3, 3) }, { QRect(97, 47, 6, 6) } },
        // A ring reaches half its width beyond its radii.
        { "ring", { prim(LofiPrim::ellipse, 50, 50, 4, 2, { 1, 0 }, 2) }, { QRect(45, 47, 10, 6) } },
        { "rotated", { prim(LofiPrim::rect, 20, 20, 4, 0.5f, { 0, 1 }) }, { QRect(19, 16, 2, 8) } },
        { "two apart", { pixel(1, 1), pixel(300, 170) }, { QRect(1, 1, 1, 1), QRect(300, 170, 1, 1) } },
        // Same span in consecutive rows: one rectangle; a row of another span ends it.
        { "column then a wider row",
          { pixel(4, 0), pixel(4, 1), pixel(4, 2), pixel(3, 3), pixel(4, 3) },
          { QRect(4, 0, 1, 3), QRect(3, 3, 2, 1) } },
        // A run starting where one above started, of another length, is a new rectangle.
        { "same start, longer", { pixel(4, 0), pixel(4, 1), pixel(5, 1) }, { QRect(4, 0, 1, 1), QRect(4, 1, 2, 1) } },
        { "runs side by side",
          { pixel(0, 0), pixel(2, 0), pixel(0, 1), pixel(2, 1), pixel(2, 2) },
          { QRect(0, 0, 1, 2), QRect(2, 0, 1, 3) } },
        // Outside the grid: only what lies inside is marked; far away or not finite, nothing.
        { "over the edges", { prim(LofiPrim::rect, 0, 179, 2, 2) }, { QRect(0, 177, 2, 3) } },
        { "far away", { prim(LofiPrim::rect, -5000, 1e9f, 2, 2) }, {} },
        { "not finite", { prim(LofiPrim::rect, std::numeric_limits<float>::infinity(), 5, 2, 2) }, {} },
        { "the whole grid", { prim(LofiPrim::rect, 160, 90, 170, 100) }, { QRect(0, 0, 320, 180) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LofiArtCover cover;
        cover.mark(c.prims);
        EXPECT_EQ(cover.any(), !c.rects.empty());
        const auto rects = cover.rects();
        EXPECT_TRUE(sameRects(rects, c.rects)) << show(rects);
        // Every marked pixel lies in exactly one rectangle, and no other pixel in any.
        for (int y = 0; y < LofiArtCover::height; ++y)
            for (int x = 0; x < LofiArtCover::width; ++x) {
                const auto in = std::count_if(rects.begin(), rects.end(), [&](const QRect& r) { return r.contains(x, y); });
                ASSERT_EQ(in, cover.marked(x, y) ? 1 : 0) << x << "," << y;
            }
    }
}

TEST(LofiArtCover, UnionAndClear)
{
    LofiArtCover now, last;
    now.mark(pixel(3, 3));
    last.mark(pixel(10, 3));
    LofiArtCover both = now;
    both.unite(last);
    EXPECT_TRUE(sameRects(both.rects(), { QRect(3, 3, 1, 1), QRect(10, 3, 1, 1) })) << show(both.rects());
    EXPECT_TRUE(sameRects(now.rects(), { QRect(3, 3, 1, 1) }));
    both.clear();
    EXPECT_FALSE(both.any());
}

TEST(LofiArtCover, QuadsCoverTheirArtPixelsOnTheTargetInWholePixels)
{
    struct Case {
        const char* name;
        Float4 place;   // the layer's rectangle on the target
        QSize target;
        LofiPrim prim;
        QRect quad;     // target pixels
    };
    const std::vector<Case> cases = {
        { "six times", { 0, 0, 1920, 1080 }, { 1920, 1080 }, pixel(10, 20), QRect(60, 120, 6, 6) },
        // A fractional scale and a rectangle moved off the target's corner round outwards.
        { "fractional", { -3.5f, 2.25f, 1000, 562.5f }, { 990, 570 }, pixel(10, 20),
          QRect(27, 64, 4, 4) },
        { "clipped", { 0, 0, 1920, 1080 }, { 1920, 1080 }, pixel(0, 179), QRect(0, 1074, 6, 6) },
        { "off the target", { 2000, 0, 1920, 1080 }, { 1920, 1080 }, pixel(5, 5), QRect() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LofiArtCover cover;
        cover.mark(c.prim);
        const auto quads = cover.quads(c.place, c.target);
        if (c.quad.isEmpty()) {
            EXPECT_TRUE(quads.empty());
            continue;
        }
        ASSERT_EQ(quads.size(), 1u);
        const LofiPrim& q = quads[0];
        EXPECT_EQ(int(q.rot.z), int(LofiPrim::rect));
        EXPECT_EQ(q.rot.x, 1);
        EXPECT_EQ(q.rot.y, 0);
        const QRectF got(q.geo.x - q.geo.z, q.geo.y - q.geo.w, 2 * q.geo.z, 2 * q.geo.w);
        EXPECT_EQ(got, QRectF(c.quad)) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    }
}

// Of a glow only its disc is marked, and of a primitive through a mask only the art pixels the
// mask lets through: the layer stays clear elsewhere, so nothing there needs composing.
TEST(LofiArtCover, GlowsMarkTheirDiscAndMaskedPrimitivesWhatTheirMaskLetsThrough)
{
    // Mask 2 (green) open on every third column of rows 40...59; mask 1 (red) open everywhere.
    LofiMaskTexels masks;
    masks.width = LofiArtCover::width;
    masks.height = LofiArtCover::height;
    masks.rgba.assign(std::size_t(masks.width) * masks.height * 4, 0);
    for (int y = 0; y < masks.height; ++y)
        for (int x = 0; x < masks.width; ++x) {
            const std::size_t at = (std::size_t(y) * masks.width + x) * 4;
            masks.rgba[at] = 255;
            masks.rgba[at + 1] = (y >= 40 && y < 60 && x % 3 == 0) ? 128 : 0;
        }
    LofiMaskTexels painted = masks;   // the size of a painted scene's masks: not the layer's
    painted.width = 640;
    painted.height = 90;

    const auto masked = [](LofiPrim p, int mask) {
        p.rot.w = float(mask);
        return p;
    };
    const LofiPrim band = prim(LofiPrim::rect, 100, 50, 60, 20);   // columns 40...159, rows 30...69
    const auto inBand = [](int x, int y) { return x >= 40 && x < 160 && y >= 30 && y < 70; };
    struct Case {
        const char* name;
        LofiPrim prim;
        const LofiMaskTexels* masks;
        std::function<bool(int, int)> mustMark;    // marked for certain
        std::function<bool(int, int)> mayMark;     // allowed to be marked
    };
    const auto disc = [](float cx, float cy, float r) {
        return [=](int x, int y) { return std::hypot(x + 0.5f - cx, y + 0.5f - cy) < r; };
    };
    const auto faint = [](float x, float y, float r, float alpha, Vec3 col) {
        LofiPrim p = prim(LofiPrim::glow, x, y, r, r);
        p.color = { col.x, col.y, col.z, alpha };
        return p;
    };
    // The art pixels where a glow of this peak (alpha times its brightest channel) gives the
    // layer at least `steps` of its 255 steps.
    const auto step = [](float cx, float cy, float r, float peak, float steps) {
        return [=](int x, int y) {
            const float fade = 1 - std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            return fade > 0 && 255 * peak * fade >= steps;
        };
    };
    const std::vector<Case> cases = {
        { "glow", prim(LofiPrim::glow, 100.5f, 60.5f, 30, 30), nullptr, disc(100.5f, 60.5f, 30),
          disc(100.5f, 60.5f, 32) },
        { "glow over the edge", prim(LofiPrim::glow, 10, 170, 40, 40), nullptr, disc(10, 170, 40), disc(10, 170, 42) },
        { "through a mask", masked(band, 2), &masks,
          [&](int x, int y) { return inBand(x, y) && y >= 40 && y < 60 && x % 3 == 0; },
          [&](int x, int y) { return inBand(x, y) && y >= 40 && y < 60 && x % 3 == 0; } },
        { "glow through a mask", masked(prim(LofiPrim::glow, 100, 50, 20, 20), 2), &masks,
          [&](int x, int y) { return disc(100, 50, 20)(x, y) && y >= 40 && y < 60 && x % 3 == 0; },
          [&](int x, int y) { return disc(100, 50, 22)(x, y) && y >= 40 && y < 60 && x % 3 == 0; } },
        // A faint glow: marked wherever the layer gets at least half a step of it (the
        // disc's fade, times its alpha and brightest channel), and not in the rim below.
        { "faint glow", faint(160, 90, 60, 0.02f, { 1, 0.5f, 0.2f }), nullptr, step(160, 90, 60, 0.02f, 0.5f),
          step(160, 90, 60, 0.02f, 0.2f) },
        { "faint glow brighter than white", faint(160, 90, 80, 0.02f, { 2, 0.5f, 0.2f }), nullptr,
          step(160, 90, 80, 0.04f, 0.5f), step(160, 90, 80, 0.04f, 0.2f) },
        { "through a mask open everywhere", masked(band, 1), &masks, inBand, inBand },
        { "masks not given", masked(band, 2), nullptr, inBand, inBand },
        { "masks of another size", masked(band, 2), &painted, inBand, inBand },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LofiArtCover cover;
        cover.mark(c.prim, c.masks);
        int marked = 0;
        for (int y = 0; y < LofiArtCover::height; ++y)
            for (int x = 0; x < LofiArtCover::width; ++x) {
                marked += cover.marked(x, y);
                if (c.mustMark(x, y)) {
                    ASSERT_TRUE(cover.marked(x, y)) << x << "," << y;
                }
                if (!c.mayMark(x, y)) {
                    ASSERT_FALSE(cover.marked(x, y)) << x << "," << y;
                }
            }
        EXPECT_GT(marked, 0);
    }
}

// An art pixel of one layer alone beside one holding the other layer counts as both: the
// quads of one layer alone, rounded out to whole target pixels, reach into their neighbours.
TEST(LofiArtCover, PixelsOfOneLayerBesideTheOtherCountAsBoth)
{
    struct Mark {
        int x, y;
        std::uint8_t layer;
    };
    struct Case {
        const char* name;
        std::vector<Mark> marks;
        std::vector<Mark> after;   // the layers at those pixels afterwards
    };
    const std::vector<Case> cases = {
        { "apart", { { 10, 10, 1 }, { 12, 10, 2 } }, { { 10, 10, 1 }, { 12, 10, 2 } } },
        { "side by side", { { 10, 10, 1 }, { 11, 10, 2 } }, { { 10, 10, 3 }, { 11, 10, 3 } } },
        { "corner to corner", { { 10, 10, 2 }, { 11, 11, 1 } }, { { 10, 10, 3 }, { 11, 11, 3 } } },
        { "beside both", { { 10, 10, 1 }, { 10, 11, 3 } }, { { 10, 10, 3 }, { 10, 11, 3 } } },
        { "same layer", { { 10, 10, 2 }, { 11, 10, 2 } }, { { 10, 10, 2 }, { 11, 10, 2 } } },
        { "on the edge", { { 0, 0, 1 }, { 0, 1, 2 }, { 319, 179, 1 } }, { { 0, 0, 3 }, { 0, 1, 3 }, { 319, 179, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LofiArtCover cover;
        for (const Mark& m : c.marks)
            cover.mark(pixel(m.x, m.y), nullptr, m.layer);
        cover.joinMixedEdges(3);
        for (const Mark& m : c.after)
            EXPECT_EQ(int(cover.layers(m.x, m.y)), int(m.layer)) << m.x << "," << m.y;
        EXPECT_FALSE(cover.marked(5, 5));
    }
}

// Paired rows: both rows of a pair carry the layers of either, column by column, and nothing
// else changes; the rectangles then start and end on even rows.
TEST(LofiArtCover, PairedRowsHoldTheLayersOfEitherAndMeetOnlyBetweenPairs)
{
    LofiArtCover cover;
    cover.mark(prim(LofiPrim::glow, 160.5f, 90.5f, 40, 40), nullptr, 2);
    cover.mark(pixel(10, 3), nullptr, 1);      // alone, in the second row of its pair
    cover.mark(pixel(170, 91), nullptr, 1);    // the other layer, inside the glow
    const LofiArtCover before = cover;
    cover.pairRows();
    for (int y = 0; y < LofiArtCover::height; ++y)
        for (int x = 0; x < LofiArtCover::width; ++x) {
            const int pair = y - y % 2;
            const int either = before.layers(x, pair) | before.layers(x, pair + 1);
            ASSERT_EQ(cover.layers(x, y), either) << x << "," << y;
        }
    EXPECT_EQ(cover.layers(10, 2), 1);
    EXPECT_EQ(cover.layers(170, 90), 3);
    for (int only : { -1, 1, 2, 3 })
        for (const QRect& r : cover.rects(only)) {
            EXPECT_EQ(r.top() % 2, 0) << show({ r });
            EXPECT_EQ(r.height() % 2, 0) << show({ r });
        }
}
