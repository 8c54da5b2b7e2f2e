#include "lofi/LofiArtCover.h"

#include "lofi/LofiDamage.h"

#include <algorithm>
#include <cmath>

void LofiArtCover::clear()
{
    std::fill(marks_.begin(), marks_.end(), std::uint8_t(0));
}

void LofiArtCover::mark(const LofiPrim& prim, const LofiMaskTexels* masks, std::uint8_t layer)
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
    // A glow is nothing beyond its radius; half a pixel more allows for the rounding of where
    // the rasteriser finds a pixel's centre. A large glow's square holds a fifth more than its disc.
    // Nor is it anything in its rim, where it fades below half of the layer's smallest step
    // (its alpha, and each channel premultiplied by it, round to 0): a faint glow is a
    // smaller disc. A little under half a step, for the rasteriser's rounding of the fade.
    const bool disc = int(prim.rot.z) == LofiPrim::glow && std::isfinite(prim.geo.z);
    double radius = std::abs(double(prim.geo.z));
    const double peak = double(prim.color.w)
        * std::max({ 1.0, double(prim.color.x), double(prim.color.y), double(prim.color.z) });
    if (disc && peak > 0 && std::isfinite(peak))
        radius *= std::clamp(1.0 - 0.45 / (255.0 * peak), 0.0, 1.0);
    const double cx = prim.geo.x, cy = prim.geo.y, reach = radius + 0.5;
    const int k = int(prim.rot.w);
    const bool masked = masks && k >= 1 && k <= 4 && masks->width == width && masks->height == height
        && masks->rgba.size() == std::size_t(width) * height * 4;
    for (int y = y0; y < y1; ++y) {
        int a = x0, e = x1;
        if (disc) {
            const double dy = y + 0.5 - cy, h2 = reach * reach - dy * dy;
            if (!(h2 > 0))
                continue;
            const double half = std::sqrt(h2);
            a = std::max(a, int(std::clamp(std::floor(cx - half - 0.5), 0.0, double(width))));
            e = std::min(e, int(std::clamp(std::ceil(cx + half + 0.5), 0.0, double(width))));
        }
        std::uint8_t* row = marks_.data() + std::ptrdiff_t(y) * width;
        if (!masked) {
            for (int x = a; x < e; ++x)
                row[x] |= layer;
            continue;
        }
        for (int x = a; x < e; ++x)
            if (masks->at(x, y, k - 1) != 0)
                row[x] |= layer;
    }
}

void LofiArtCover::mark(const std::vector<LofiPrim>& prims, const LofiMaskTexels* masks, std::uint8_t layer)
{
    for (const LofiPrim& p : prims)
        mark(p, masks, layer);
}

void LofiArtCover::unite(const LofiArtCover& other)
{
    for (std::size_t i = 0; i < marks_.size(); ++i)
        marks_[i] |= other.marks_[i];
}

void LofiArtCover::joinMixedEdges(std::uint8_t all)
{
    const std::vector<std::uint8_t> was = marks_;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t own = was[std::size_t(y) * width + std::size_t(x)];
            if (own == 0 || own == all)
                continue;
            std::uint8_t around = 0;
            for (int v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v)
                for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u)
                    around |= was[std::size_t(v) * width + std::size_t(u)];
            if ((around & ~own) != 0)
                marks_[std::size_t(y) * width + std::size_t(x)] = all;
        }
}

void LofiArtCover::pairRows()
{
    for (int y = 0; y + 1 < height; y += 2) {
        std::uint8_t* a = marks_.data() + std::ptrdiff_t(y) * width;
        std::uint8_t* b = a + width;
        for (int x = 0; x < width; ++x)
            a[x] = b[x] = std::uint8_t(a[x] | b[x]);
    }
}

bool LofiArtCover::any() const
{
    return std::any_of(marks_.begin(), marks_.end(), [](std::uint8_t m) { return m != 0; });
}

std::vector<QRect> LofiArtCover::rects(int only) const
{
    const auto marked = [&](int x, int y) { return only < 0 ? this->marked(x, y) : layers(x, y) == only; };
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

std::vector<LofiPrim> LofiArtCover::quads(Float4 place, QSize target, int only) const
{
    std::vector<LofiPrim> out;
    const double sx = double(place.z) / width, sy = double(place.w) / height;
    const QRect all(QPoint(0, 0), target);
    for (const QRect& r : rects(only)) {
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
