#include "lofi/LofiArtCover.h"

#include "lofi/LofiDamage.h"

#include <algorithm>
#include <cmath>

void LofiArtCover::clear()
{
    std::fill(marks_.begin(), marks_.end(), std::uint8_t(0));
}

void LofiArtCover::mark(const LofiPrim& prim)
{
    // A layer pixel is drawn when its centre lies in the quad: only pixels the quad's box
    // touches.
    const QRectF box = LofiDamage::bounds(prim, { 0, 0 }, { 1, 1 }, 0, 0);
    const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b))
        return;
    const int x0 = int(std::clamp(std::floor(l), 0.0, double(width)));
    const int x1 = int(std::clamp(std::ceil(r), 0.0, double(width)));
    const int y0 = int(std::clamp(std::floor(t), 0.0, double(height)));
    const int y1 = int(std::clamp(std::ceil(b), 0.0, double(height)));
    for (int y = y0; y < y1; ++y)
        std::fill(marks_.begin() + std::ptrdiff_t(y) * width + x0, marks_.begin() + std::ptrdiff_t(y) * width + x1,
                  std::uint8_t(1));
}

void LofiArtCover::mark(const std::vector<LofiPrim>& prims)
{
    for (const LofiPrim& p : prims)
        mark(p);
}

void LofiArtCover::unite(const LofiArtCover& other)
{
    for (std::size_t i = 0; i < marks_.size(); ++i)
        marks_[i] |= other.marks_[i];
}

bool LofiArtCover::any() const
{
    return std::any_of(marks_.begin(), marks_.end(), [](std::uint8_t m) { return m != 0; });
}

std::vector<QRect> LofiArtCover::rects() const
{
    struct Run {
        int x0, x1, y0;   // x1 past the end; rows y0 up to the current one
    };
    std::vector<Run> open;
    std::vector<QRect> out;
    for (int y = 0; y <= height; ++y) {
        std::vector<Run> next;
        std::size_t o = 0;   // open runs are in x order, as are this row's
        for (int x = 0; y < height && x < width;) {
            if (!marked(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && marked(x, y))
                ++x;
            Run run { start, x, y };
            while (o < open.size() && open[o].x0 < start) {
                out.push_back(QRect(QPoint(open[o].x0, open[o].y0), QPoint(open[o].x1 - 1, y - 1)));
                ++o;
            }
            if (o < open.size() && open[o].x0 == start) {
                if (open[o].x1 == x)
                    run.y0 = open[o].y0;
                else
                    out.push_back(QRect(QPoint(open[o].x0, open[o].y0), QPoint(open[o].x1 - 1, y - 1)));
                ++o;
            }
            next.push_back(run);
        }
        for (; o < open.size(); ++o)
            out.push_back(QRect(QPoint(open[o].x0, open[o].y0), QPoint(open[o].x1 - 1, y - 1)));
        open = std::move(next);
    }
    return out;
}

std::vector<LofiPrim> LofiArtCover::quads(Float4 place, QSize target) const
{
    std::vector<LofiPrim> out;
    const double sx = double(place.z) / width, sy = double(place.w) / height;
    const QRect all(QPoint(0, 0), target);
    for (const QRect& r : rects()) {
        // Rounded outwards to whole pixels: a pixel whose centre maps into the rectangle lies
        // inside, whatever the rounding of the mapping (pixels drawn beyond it change nothing).
        const int x0 = int(std::floor(place.x + r.left() * sx));
        const int x1 = int(std::ceil(place.x + (r.right() + 1) * sx));
        const int y0 = int(std::floor(place.y + r.top() * sy));
        const int y1 = int(std::ceil(place.y + (r.bottom() + 1) * sy));
        const QRect q = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & all;
        if (q.isEmpty())
            continue;
        LofiPrim p {};
        p.geo = { float(q.x() + q.width() / 2.0), float(q.y() + q.height() / 2.0), float(q.width() / 2.0),
                  float(q.height() / 2.0) };
        p.rot = { 1, 0, float(LofiPrim::rect), 0 };
        p.color = { 0, 0, 0, 1 };
        out.push_back(p);
    }
    return out;
}
