// Opaque rows of the painting (curtains swaying sideways by fractions of a pixel) drawn on the
// processor: the picture the rasteriser's fast path draws for them, with what lies before them
// covered and what comes after them over them.
#include "LofiRig.h"
#include "lofi/LofiOpaqueRows.h"

#include <cmath>

using namespace lofitest;

// Each case draws three curtains of rows three pixels high (each row's soft margin drawn over
// the next), between a rectangle under their edge and a glow over them, frame after frame as
// they sway; the processor's rows must be the rasteriser's within a level, in whole frames and
// in kept frames alike.
TEST(LofiOpaqueRows, RowsDrawnOnTheProcessorAreTheRasterisersPicture)
{
    struct Case {
        const char* name;
        QSize painting, target;
        float amplitude;   // of the sway, pixels
        float left;        // where the left curtain starts, a share of the width
        // Rows drawn on the processor at least (those reading past the painting's edges, as
        // the right curtain's do, are left to the rasteriser).
        std::size_t processorRows;
    };
    const std::vector<Case> cases = {
        { "shrunk by a third", { 640, 360 }, { 480, 270 }, 3.2f, 0.2f, 60 },
        { "shrunk to less than half", { 640, 360 }, { 300, 169 }, 2.1f, 0.2f, 36 },
        { "enlarged", { 320, 180 }, { 480, 270 }, 4.3f, 0.2f, 60 },
        { "letterboxed", { 320, 180 }, { 480, 300 }, 3.7f, 0.2f, 60 },
        // Only the middle curtain lies within the painting.
        { "past both edges of the painting", { 320, 180 }, { 480, 300 }, 3.7f, -0.01f, 25 },
    };
    const auto frame = std::make_shared<int>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Draw draw = [frame, c](Sketch& n, Sketch& a, float W, float H) {
            // Under the right edge of the left curtain: the rows must cover it where they lie.
            n.rect(0.42f * W, 0.3f * H, 0.05f * W, 0.1f * H, { 0.9f, 0.1f, 0.1f }, 0.8f);
            const float t = float(*frame) / 24;
            // Three curtains, the middle one after a rectangle: two runs of rows a frame, then
            // one reaching the painting's right edge.
            for (const auto& [x0, x1, y0, y1] : { std::array<float, 4> { c.left, 0.43f, 0.04f, 0.5f },
                                                 std::array<float, 4> { 0.55f, 0.7f, 0.6f, 0.9f },
                                                 std::array<float, 4> { 0.876f, 1.0f, 0.03f, 0.72f } }) {
                if (x0 == 0.55f)
                    n.rect(0.5f * W, 0.55f * H, 0.03f * W, 0.03f * H, { 0.2f, 0.3f, 0.9f }, 0.6f);
                const float top = std::round(y0 * H), bottom = std::round(y1 * H), w = (x1 - x0) * W;
                for (float y = top; y < bottom; y += 3) {
                    const float dx = c.amplitude * std::sin(3.14159f * (y - top) / (bottom - top))
                        * std::sin(1.3f * t * 9 - 9 * y / H);
                    n.strip(x0 * W + dx + w / 2, y + 1.5f, w / 2, 1.5f, dx, 0, 1);
                }
            }
            // Over the left curtain: drawn after the rows, over them.
            n.rect(0.3f * W, 0.2f * H, 0.04f * W, 0.04f * H, { 0.1f, 0.9f, 0.2f }, 0.7f);
            a.glow(0.35f * W, 0.45f * H, 0.1f * W, { 1, 0.75f, 0.45f }, 0.3f);
        };
        const int w = c.target.width(), h = c.target.height();
        Rigs rigs(busyPainting(c.painting.width(), c.painting.height()), draw);
        ASSERT_TRUE(rigs.made());
        Rig &plain = rigs.plain, &lean = rigs.lean, &kept = rigs.kept;
        const GpuTexturePtr target = keptTarget(w, h);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            *frame = i;
            const float t = float(i) / 24;
            const QImage expected = plain.render(w, h, 1, t);
            EXPECT_EQ(plain.renderer->opaqueRowsDrawn(), 0u);
            const Difference whole = compare(lean.render(w, h, 1, t), expected);
            EXPECT_GE(lean.renderer->opaqueRowsDrawn(), c.processorRows) << "the rows were not drawn on the processor";
            // A level at most, and that only where a coordinate falls within the rasteriser's
            // fixed-point rounding of a 256th of a texel (under one pixel in a hundred).
            EXPECT_LE(whole.largest, 1) << whole.first.toStdString();
            EXPECT_LT(whole.over, w * h / 100) << whole.first.toStdString();

            ASSERT_TRUE(kept.renderKept(target, t));
            EXPECT_GE(kept.renderer->opaqueRowsDrawn(), c.processorRows);
            const Difference again = compare(target->toImage(), expected);
            EXPECT_LE(again.largest, 1) << again.first.toStdString();
            EXPECT_LT(again.over, w * h / 100) << again.first.toStdString();
        }
    }
}

// Rows of a painting larger than the target reaching past the target's edges (a curtain at
// the side swaying out, its soft margin beyond the edge): they are cut at the edges, covering
// the same pixels, and the rasteriser draws them as rectangles, by its fast path. Left whole,
// it clips them into triangles and draws them by its general path, up to three levels apart
// from that path and at many times the cost.
TEST(LofiOpaqueRows, RowsReachingPastTheTargetAreCutAndDrawnByTheFastPath)
{
    struct Case {
        const char* name;
        QSize painting, target;
        bool across;   // rows reaching past the left and right edges, else the top and bottom
    };
    const std::vector<Case> cases = {
        { "painting wider than the target", { 640, 360 }, { 400, 300 }, true },
        { "painting taller than the target", { 320, 180 }, { 480, 200 }, false },
    };
    struct Row {
        float x, y, hx, hy;   // the whole row's centre and half size, scene units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.target.width(), h = c.target.height();
        const auto place = LofiRenderer::fill(QSizeF(c.painting), QSizeF(c.target), 0, false);
        ASSERT_TRUE(c.across ? place.x < -8 : place.y < -8) << "the painting must overhang the target";
        const auto whole = std::make_shared<std::vector<Row>>();
        const Draw draw = [whole, c, place, w, h](Sketch& n, Sketch&, float, float) {
            whole->clear();
            // Rows three pixels high, swaying by up to 2.7 pixels, every one reaching past an edge
            // of the target by its margin at least; in target pixels, then placed.
            const auto row = [&](float x0, float x1, float y0, float dx) {
                const Row r { (x0 + x1) / 2 + dx - place.x, y0 + 1.5f - place.y, (x1 - x0) / 2, 1.5f };
                n.strip(r.x, r.y, r.hx, r.hy, dx, 0, 1);
                whole->push_back(r);
            };
            for (int i = 0; i < 40; ++i) {
                const float dx = 2.7f * std::sin(0.7f * float(i));
                if (c.across) {
                    // Down the left and right edges.
                    row(-3.5f, 70.5f, 20.0f + 3 * float(i), dx);
                    row(float(w) - 90.3f, float(w) + 3.5f, 30.0f + 3 * float(i), -dx);
                } else {
                    // Along the top and bottom edges, each over the last.
                    row(8.0f * float(i), 8.0f * float(i) + 12.3f, -2.4f + 0.02f * float(i), dx);
                    row(8.0f * float(i) + 4.6f, 8.0f * float(i) + 14.1f, float(h) - 1.6f - 0.02f * float(i), -dx);
                }
            }
        };
        const QImage painting = busyPainting(c.painting.width(), c.painting.height());
        Rig plain(painting, draw);
        ASSERT_TRUE(plain.renderer);
        plain.renderer->leanPasses = false;
        const QImage drawn = plain.render(w, h);
        const std::vector<LofiPrim>& rows = plain.renderer->n.prims;
        ASSERT_EQ(rows.size(), whole->size());

        // The same pixels as the whole rows, and within the target.
        const auto span = [](float a, float b, int size) {
            const auto first = [](float e) { return int(std::ceil(e - 0.5f)); };
            return std::pair { std::max(first(a), 0), std::min(first(b), size) - 1 };
        };
        int cut = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const LofiPrim& p = rows[i];
            const Row& r = (*whole)[i];
            const float m = 1;
            const auto x = span(place.x + p.geo.x - p.geo.z - m, place.x + p.geo.x + p.geo.z + m, w);
            const auto y = span(place.y + p.geo.y - p.geo.w - m, place.y + p.geo.y + p.geo.w + m, h);
            EXPECT_EQ(x, span(place.x + r.x - r.hx - m, place.x + r.x + r.hx + m, w)) << "row " << i;
            EXPECT_EQ(y, span(place.y + r.y - r.hy - m, place.y + r.y + r.hy + m, h)) << "row " << i;
            const float x0 = place.x + p.geo.x - p.geo.z - m, x1 = place.x + p.geo.x + p.geo.z + m;
            const float y0 = place.y + p.geo.y - p.geo.w - m, y1 = place.y + p.geo.y + p.geo.w + m;
            EXPECT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= float(w) && y1 <= float(h)) << "row " << i << " still reaches out";
            cut += p.geo.x != r.x || p.geo.y != r.y;
        }
        EXPECT_EQ(cut, int(rows.size())) << "every row reaches past an edge";

        // The fast path's picture of the rows, drawn on the processor over what the rasteriser
        // drew, the target a tile bigger on every side (the rows then lie inside it; the
        // rasteriser's tiles keep their places).
        auto plate = std::make_shared<LofiPlate>();
        const QImage texels = painting.convertToFormat(QImage::Format_ARGB32);
        plate->width = texels.width();
        plate->height = texels.height();
        for (int yy = 0; yy < texels.height(); ++yy) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(texels.constScanLine(yy));
            plate->texels.insert(plate->texels.end(), line, line + texels.width());
        }
        LofiOpaqueRows model;
        model.setPainting(plate);
        constexpr int tile = 64;
        const LofiOpaqueRows::Place shifted { QSize(w + 2 * tile, h + 2 * tile), place.x + tile, place.y + tile,
                                              place.width, place.height, 1 };
        for (const LofiPrim& p : rows)
            ASSERT_TRUE(model.drawable(p, shifted)) << "a row the fast path's picture cannot be made of";
        QImage expected = drawn.convertToFormat(QImage::Format_ARGB32);
        model.draw(rows.data(), rows.size(), shifted, QRect(tile, tile, w, h),
                   reinterpret_cast<std::uint32_t*>(expected.bits()));
        const Difference d = compare(drawn, expected);
        EXPECT_LE(d.largest, 1) << d.first.toStdString();
        EXPECT_LT(d.over, w * h / 100) << d.first.toStdString();
    }
}

// A scene with translucent rows through a mask (water) and opaque rows (a curtain) draws both
// on the processor from one copy of the painting, read back once, and again once after the
// kept frame's copies are let go; the pictures stay the rasteriser's.
TEST(LofiOpaqueRows, OpaqueAndTranslucentRowsShareOneReadOfThePainting)
{
    const auto frame = std::make_shared<int>(0);
    const Draw draw = [frame](Sketch& n, Sketch&, float W, float H) {
        n.mask = 1;
        n.alpha = 0.6f;
        for (float y = 0.6f * H; y < 0.95f * H; y += 3) {
            const float dx = 2.7f * std::sin(0.21f * y + 0.9f * float(*frame));
            n.strip(W / 2 + dx, y + 1.5f, W / 2, 1.5f, dx, 0, 1);
        }
        n.mask = 0;
        n.alpha = 1;
        const float top = std::round(0.05f * H), bottom = std::round(0.5f * H), w = 0.25f * W;
        for (float y = top; y < bottom; y += 3) {
            const float dx = 3.2f * std::sin(3.14159f * (y - top) / (bottom - top)) * std::sin(float(*frame) - 9 * y / H);
            n.strip(0.2f * W + dx + w / 2, y + 1.5f, w / 2, 1.5f, dx, 0, 1);
        }
    };
    const std::vector<LofiMask> water = { LofiMask::poly({ { 0.05f, 0.55f }, { 0.95f, 0.6f }, { 0.9f, 1 }, { 0.1f, 1 } }) };
    const int w = 480, h = 270;
    Rigs rigs(busyPainting(320, 180), draw, false, water);
    ASSERT_TRUE(rigs.made());
    const GpuTexturePtr target = keptTarget(w, h);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        *frame = i;
        const float t = float(i) / 24;
        if (i == 3)
            rigs.kept.renderer->releaseKept();
        const QImage expected = rigs.plain.render(w, h, 1, t);
        EXPECT_EQ(rigs.plain.renderer->paintingReads(), 0u);
        const Difference whole = compare(rigs.lean.render(w, h, 1, t), expected);
        ASSERT_TRUE(rigs.kept.renderKept(target, t));
        const Difference kept = compare(target->toImage(), expected);
        for (const Rig* r : { &rigs.lean, &rigs.kept }) {
            EXPECT_GT(r->renderer->rowsComposed(), 0u) << "the translucent rows were not composed";
            EXPECT_GT(r->renderer->opaqueRowsDrawn(), 0u) << "the opaque rows were not drawn on the processor";
        }
        EXPECT_EQ(rigs.lean.renderer->paintingReads(), 1u);
        EXPECT_EQ(rigs.kept.renderer->paintingReads(), i < 3 ? 1u : 2u);
        for (const Difference& d : { whole, kept }) {
            EXPECT_LE(d.largest, 1) << d.first.toStdString();
            EXPECT_LT(d.over, w * h / 100) << d.first.toStdString();
        }
    }
}
