#include "lofi/LofiDamage.h"

#include <algorithm>
#include <cmath>

void LofiDamage::reset(QSize target)
{
    target_ = target.isValid() ? target : QSize();
    columns_ = (std::max(target_.width(), 0) + tile - 1) / tile;
    rows_ = (std::max(target_.height(), 0) + tile - 1) / tile;
    cells_.assign(std::size_t(columns_) * std::size_t(rows_), 0);
}

void LofiDamage::mark(const QRectF& pixels)
{
    if (cells_.empty() || !(pixels.width() > 0) || !(pixels.height() > 0))
        return;
    // Not finite or far outside: clamp before converting, so nothing overflows.
    const auto clampTo = [](double v, int hi) { return std::isfinite(v) ? std::clamp(v, 0.0, double(hi)) : 0.0; };
    const double x0 = clampTo(pixels.left(), target_.width()), x1 = clampTo(pixels.right(), target_.width());
    const double y0 = clampTo(pixels.top(), target_.height()), y1 = clampTo(pixels.bottom(), target_.height());
    if (!(x1 > x0) || !(y1 > y0))
        return;
    // The last pixel touched is ceil(x1) - 1.
    const int c0 = int(x0) / tile, c1 = std::min(columns_ - 1, (int(std::ceil(x1)) - 1) / tile);
    const int r0 = int(y0) / tile, r1 = std::min(rows_ - 1, (int(std::ceil(y1)) - 1) / tile);
    for (int r = r0; r <= r1; ++r)
        std::fill(cells_.begin() + std::ptrdiff_t(r) * columns_ + c0, cells_.begin() + std::ptrdiff_t(r) * columns_ + c1 + 1,
                  std::uint8_t(1));
}

void LofiDamage::markAll()
{
    std::fill(cells_.begin(), cells_.end(), std::uint8_t(1));
}

bool LofiDamage::any() const
{
    return std::any_of(cells_.begin(), cells_.end(), [](std::uint8_t c) { return c != 0; });
}

void LofiDamage::unite(const LofiDamage& other)
{
    if (other.target_ != target_)
        return;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i] |= other.cells_[i];
}

std::vector<QRect> LofiDamage::rects() const
{
    struct Run {
        int c0, c1, r0, r1;
    };
    std::vector<Run> open, done;
    for (int r = 0; r < rows_; ++r) {
        std::vector<Run> next;
        for (int c = 0; c < columns_;) {
            if (!marked(c, r)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns_ && marked(c, r))
                ++c;
            Run run { start, c - 1, r, r };
            // The same span in the row above grows downwards.
            const auto above = std::find_if(open.begin(), open.end(), [&](const Run& o) { return o.c0 == run.c0 && o.c1 == run.c1; });
            if (above != open.end()) {
                run.r0 = above->r0;
                open.erase(above);
            }
            next.push_back(run);
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::vector<QRect> out;
    out.reserve(done.size());
    const QRect all(QPoint(0, 0), target_);
    for (const Run& run : done)
        out.push_back(QRect(run.c0 * tile, run.r0 * tile, (run.c1 - run.c0 + 1) * tile, (run.r1 - run.r0 + 1) * tile) & all);
    return out;
}

QRectF LofiDamage::bounds(const LofiPrim& prim, Float2 origin, Float2 scale, float aa, float pad)
{
    const float kind = prim.rot.z;
    float margin = (kind > 0.5f && kind < 1.5f) ? 0.0f : aa;
    if (kind > 1.5f && kind < 2.5f)
        margin += std::max(prim.par.x, 0.0f) * 0.5f;
    const float hx = std::abs(prim.geo.z) + margin, hy = std::abs(prim.geo.w) + margin;
    const float c = std::abs(prim.rot.x), s = std::abs(prim.rot.y);
    const float ex = c * hx + s * hy, ey = s * hx + c * hy;
    const double x = origin.x + double(prim.geo.x) * scale.x, y = origin.y + double(prim.geo.y) * scale.y;
    const double wx = double(ex) * std::abs(scale.x) + pad, wy = double(ey) * std::abs(scale.y) + pad;
    return QRectF(x - wx, y - wy, 2 * wx, 2 * wy);
}

QRectF LofiDamage::artBounds(const LofiPrim& prim, Float2 origin, Float2 scale, float aa)
{
    // A layer pixel is drawn when its centre lies in the quad: only pixels the quad's box
    // touches.
    const QRectF art = bounds(prim, { 0, 0 }, { 1, 1 }, aa, 0);
    if (!std::isfinite(art.left()) || !std::isfinite(art.right()) || !std::isfinite(art.top()) || !std::isfinite(art.bottom()))
        return {};
    const double x0 = std::floor(art.left()), x1 = std::ceil(art.right());
    const double y0 = std::floor(art.top()), y1 = std::ceil(art.bottom());
    return QRectF(origin.x + x0 * scale.x - 1, origin.y + y0 * scale.y - 1, (x1 - x0) * scale.x + 2,
                  (y1 - y0) * scale.y + 2);
}
