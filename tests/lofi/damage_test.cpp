// The kept lofi frame's damage: tiles marked by rectangles and primitives, joined into few
// rectangles.
#include "lofi/LofiDamage.h"

#include <gtest/gtest.h>

namespace {

constexpr int T = LofiDamage::tile;

LofiPrim prim(int kind, float x, float y, float hx, float hy, Vec2 rot = { 1, 0 }, float par = 0)
{
    LofiPrim p;
    p.geo = { x, y, hx, hy };
    p.rot = { rot.x, rot.y, float(kind), 0 };
    p.par = { par, 0, 0, 0 };
    return p;
}

} // namespace

TEST(LofiDamage, MarkedTilesJoinIntoFewRectangles)
{
    struct Case {
        const char* name;
        std::vector<QRectF> marks;
        std::vector<QRect> rects;
    };
    const QSize target(5 * T, 4 * T - 8);   // the last row of tiles is cut by the target
    const std::vector<Case> cases = {
        { "none", {}, {} },
        { "inside one tile", { QRectF(3, 3, 10, 10) }, { QRect(0, 0, T, T) } },
        // A rectangle ending exactly on a tile's edge does not touch the next tile.
        { "edge", { QRectF(0, 0, T, T) }, { QRect(0, 0, T, T) } },
        { "across four", { QRectF(T - 1, T - 1, 2, 2) }, { QRect(0, 0, 2 * T, 2 * T) } },
        { "a column", { QRectF(T + 4, 0, 4, 1000) }, { QRect(T, 0, T, 4 * T - 8) } },
        { "two apart", { QRectF(1, 1, 2, 2), QRectF(4 * T + 1, 1, 2, 2) }, { QRect(0, 0, T, T), QRect(4 * T, 0, T, T) } },
        // An L: the rows differ in span, so two rectangles.
        { "ell", { QRectF(1, 1, 2, 3 * T - 2), QRectF(1, 2 * T + 1, 3 * T - 2, 2) },
          { QRect(0, 0, T, 2 * T), QRect(0, 2 * T, 3 * T, T) } },
        { "outside", { QRectF(-100, -100, 50, 50), QRectF(6 * T, 0, 10, 10) }, {} },
        { "not finite", { QRectF(std::nan(""), 0, 10, 10) }, {} },
        { "clipped", { QRectF(-10, -10, 20, 20) }, { QRect(0, 0, T, T) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LofiDamage d;
        d.reset(target);
        for (const QRectF& r : c.marks)
            d.mark(r);
        EXPECT_EQ(d.any(), !c.rects.empty());
        EXPECT_EQ(d.rects(), c.rects);
    }
}

TEST(LofiDamage, AllAndUnion)
{
    LofiDamage a, b;
    a.reset({ 3 * T, 2 * T });
    b.reset({ 3 * T, 2 * T });
    a.mark(QRectF(1, 1, 1, 1));
    b.mark(QRectF(2 * T + 1, T + 1, 1, 1));
    a.unite(b);
    EXPECT_EQ(a.rects(), (std::vector<QRect> { QRect(0, 0, T, T), QRect(2 * T, T, T, T) }));
    a.markAll();
    EXPECT_EQ(a.rects(), (std::vector<QRect> { QRect(0, 0, 3 * T, 2 * T) }));
    // Another size is not added.
    LofiDamage other;
    other.reset({ T, T });
    other.markAll();
    b.unite(other);
    EXPECT_EQ(b.rects(), (std::vector<QRect> { QRect(2 * T, T, T, T) }));
}

TEST(LofiDamage, PrimitiveBoundsHoldTheirQuad)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        LofiPrim p;
        Float2 origin, scale;
        float aa;
        QRectF bounds;
    };
    const Case cases[] = {
        // Half size + aa margin + one pixel.
        { "rect", prim(0, 50, 40, 10, 5), { 0, 0 }, { 1, 1 }, 1, QRectF(38, 33, 24, 14) },
        // Glows get no margin.
        { "glow", prim(1, 50, 40, 10, 10), { 0, 0 }, { 1, 1 }, 1, QRectF(39, 29, 22, 22) },
        // A ring grows by half its width.
        { "ring", prim(2, 50, 40, 10, 10, { 1, 0 }, 4), { 0, 0 }, { 1, 1 }, 1, QRectF(36, 26, 28, 28) },
        // Rotated by 45 degrees: the corners reach (hx + hy) / sqrt 2 each way.
        { "rotated", prim(3, 0, 0, 10, 2, { s, s }), { 0, 0 }, { 1, 1 }, 0, QRectF(-9.485, -9.485, 18.97, 18.97) },
        // Art pixels to target pixels: origin + point x scale.
        { "scaled", prim(0, 10, 10, 0.5f, 0.5f), { 100, 50 }, { 4, 2 }, 0, QRectF(137, 68, 6, 4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF b = LofiDamage::bounds(c.p, c.origin, c.scale, c.aa);
        EXPECT_NEAR(b.left(), c.bounds.left(), 0.01);
        EXPECT_NEAR(b.top(), c.bounds.top(), 0.01);
        EXPECT_NEAR(b.width(), c.bounds.width(), 0.01);
        EXPECT_NEAR(b.height(), c.bounds.height(), 0.01);
    }
}

TEST(LofiDamage, ArtBoundsAreWholeArtPixels)
{
    // An art pixel at (10, 20) of a layer stretched 6 times from (100, 50): its six by six
    // pixels and one more around them.
    const QRectF pixel = LofiDamage::artBounds(prim(0, 10.5f, 20.5f, 0.5f, 0.5f), { 100, 50 }, { 6, 6 }, 0);
    EXPECT_EQ(pixel, QRectF(159, 169, 8, 8));
    // A streak between art pixels covers the pixels its box touches.
    const QRectF streak = LofiDamage::artBounds(prim(0, 10.2f, 20, 0.5f, 1.5f), { 0, 0 }, { 2, 2 }, 0);
    EXPECT_EQ(streak, QRectF(17, 35, 6, 10));
    EXPECT_TRUE(LofiDamage::artBounds(prim(0, std::nanf(""), 0, 1, 1), { 0, 0 }, { 2, 2 }, 0).isEmpty());
}
