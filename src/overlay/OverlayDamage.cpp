#include "overlay/OverlayDamage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

void OverlayDamage::reset(QSize pixels)
{
    pixels_ = QSize(std::max(0, pixels.width()), std::max(0, pixels.height()));
    columns_ = (pixels_.width() + tile - 1) / tile;
    rows_ = (pixels_.height() + tile - 1) / tile;
    cells_.assign(std::size_t(columns_) * std::size_t(rows_), 0);
    marked_ = 0;
}

void OverlayDamage::clear()
{
    std::fill(cells_.begin(), cells_.end(), std::uint8_t(0));
    marked_ = 0;
}

void OverlayDamage::mark(int c0, int r0, int c1, int r1)
{
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, columns_ - 1);
    r1 = std::min(r1, rows_ - 1);
    for (int r = r0; r <= r1; ++r) {
        std::uint8_t* row = cells_.data() + std::size_t(r) * std::size_t(columns_);
        for (int c = c0; c <= c1; ++c) {
            marked_ += row[c] == 0;
            row[c] = 1;
        }
    }
}

void OverlayDamage::add(const QRect& pixels)
{
    const QRect r = pixels.intersected(QRect(QPoint(0, 0), pixels_));
    if (r.isEmpty())
        return;
    mark(r.left() / tile, r.top() / tile, r.right() / tile, r.bottom() / tile);
}

void OverlayDamage::addPoints(const QRectF& points, double scale)
{
    const double x0 = points.left() * scale, x1 = points.right() * scale;
    const double y0 = points.top() * scale, y1 = points.bottom() * scale;
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)))
        return;
    // Pixels whose centres the shape may cover, and one more all round.
    const double limit = 1e7;
    const int left = int(std::floor(std::clamp(std::min(x0, x1), -limit, limit))) - 1;
    const int right = int(std::ceil(std::clamp(std::max(x0, x1), -limit, limit))) + 1;
    const int top = int(std::floor(std::clamp(std::min(y0, y1), -limit, limit))) - 1;
    const int bottom = int(std::ceil(std::clamp(std::max(y0, y1), -limit, limit))) + 1;
    if (right < 0 || bottom < 0 || left >= pixels_.width() || top >= pixels_.height())
        return;
    mark(std::max(left, 0) / tile, std::max(top, 0) / tile, std::min(right, pixels_.width() - 1) / tile,
         std::min(bottom, pixels_.height() - 1) / tile);
}

void OverlayDamage::addAll()
{
    std::fill(cells_.begin(), cells_.end(), std::uint8_t(1));
    marked_ = cells_.size();
}

namespace {

// Each cell is 0 or 1: eight at a time in a word, and a word's set bits are its marked cells.
template <typename Op>
std::size_t combine(std::vector<std::uint8_t>& cells, const std::vector<std::uint8_t>& other, Op op)
{
    const std::size_t n = cells.size(), words = n / 8;
    std::size_t marked = 0;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t a, b;
        std::memcpy(&a, cells.data() + w * 8, 8);
        std::memcpy(&b, other.data() + w * 8, 8);
        a = op(a, b);
        std::memcpy(cells.data() + w * 8, &a, 8);
        marked += std::size_t(std::popcount(a));
    }
    for (std::size_t i = words * 8; i < n; ++i) {
        cells[i] = std::uint8_t(op(std::uint64_t(cells[i]), std::uint64_t(other[i])));
        marked += cells[i];
    }
    return marked;
}

constexpr std::uint64_t ones = 0x0101010101010101ull;

} // namespace

void OverlayDamage::add(const OverlayDamage& other)
{
    if (other.cells_.size() != cells_.size()) {
        if (!other.isEmpty())
            addAll();
        return;
    }
    if (other.isEmpty() || isFull())
        return;
    marked_ = combine(cells_, other.cells_, [](std::uint64_t a, std::uint64_t b) { return a | b; });
}

void OverlayDamage::intersect(const OverlayDamage& other)
{
    if (other.cells_.size() != cells_.size())
        return;
    marked_ = combine(cells_, other.cells_, [](std::uint64_t a, std::uint64_t b) { return a & b; });
}

void OverlayDamage::subtract(const OverlayDamage& other)
{
    if (other.cells_.size() != cells_.size() || other.isEmpty())
        return;
    marked_ = combine(cells_, other.cells_, [](std::uint64_t a, std::uint64_t b) { return a & (b ^ ones); });
}

int OverlayDamage::nextMarked(int column, int row) const
{
    const std::uint8_t* cells = cells_.data() + std::size_t(row) * std::size_t(columns_);
    int c = std::max(column, 0);
    while (c < columns_ && (c & 7) != 0 && !cells[c])
        ++c;
    for (std::uint64_t word = 0; c + 8 <= columns_; c += 8) {
        std::memcpy(&word, cells + c, 8);
        if (word != 0)
            break;
    }
    while (c < columns_ && !cells[c])
        ++c;
    return c;
}

std::vector<GpuRegion> OverlayDamage::regions(int joinGap, int spare) const
{
    std::vector<GpuRegion> out;
    if (isEmpty())
        return out;
    // Rectangles that reach the row above, in tiles: index into out, first and last column.
    struct Open {
        std::size_t index;
        int c0, c1;
        int tiles;   // marked tiles inside
        int rows;
    };
    std::vector<Open> open, next;
    for (int r = 0; r < rows_; ++r) {
        next.clear();
        const std::uint8_t* row = cells_.data() + std::size_t(r) * std::size_t(columns_);
        const int y = r * tile;
        const int h = std::min(tile, pixels_.height() - y);
        std::size_t o = 0;
        for (int c = nextMarked(0, r); c < columns_;) {
            if (!row[c]) {
                c = nextMarked(c, r);
                continue;
            }
            const int c0 = c;
            int c1 = c;
            int tiles = 0;
            for (;;) {
                while (c < columns_ && row[c]) {
                    ++c;
                    ++tiles;
                }
                c1 = c - 1;
                int gap = 0;
                while (c + gap < columns_ && !row[c + gap] && gap <= joinGap)
                    ++gap;
                if (c + gap >= columns_ || gap > joinGap)
                    break;
                c += gap;
            }
            // Joined with a rectangle above that it overlaps when the two fill most of
            // their bounding box (a falling flake marks a few rows of tiles).
            while (o < open.size() && open[o].c1 < c0)
                ++o;
            bool joined = false;
            if (o < open.size() && open[o].c0 <= c1) {
                Open& above = open[o];
                const int u0 = std::min(above.c0, c0), u1 = std::max(above.c1, c1);
                const int box = (u1 - u0 + 1) * (above.rows + 1);
                if (4 * (above.tiles + tiles) >= 3 * box) {
                    GpuRegion& rect = out[above.index];
                    rect.x = u0 * tile;
                    rect.width = std::min((u1 + 1) * tile, pixels_.width()) - rect.x;
                    rect.height += h;
                    next.push_back(Open { above.index, u0, u1, above.tiles + tiles, above.rows + 1 });
                    ++o;
                    joined = true;
                }
            }
            if (!joined) {
                const int x = c0 * tile;
                out.push_back(GpuRegion { x, y, std::min((c1 + 1) * tile, pixels_.width()) - x, h });
                next.push_back(Open { out.size() - 1, c0, c1, tiles, 1 });
            }
        }
        // Open rectangles stay in column order for the next row.
        std::sort(next.begin(), next.end(), [](const Open& a, const Open& b) { return a.c0 < b.c0; });
        open.swap(next);
    }
    if (spare > 0)
        joinNear(out, std::size_t(spare));
    return out;
}

void OverlayDamage::joinNear(std::vector<GpuRegion>& rects, std::size_t spare)
{
    // Greedy: a rectangle takes in the ones after it (in the order of their tops) while the
    // box round both covers no more than `spare` pixels that neither covers.
    std::sort(rects.begin(), rects.end(), [](const GpuRegion& a, const GpuRegion& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const auto area = [](const GpuRegion& r) { return std::size_t(r.width) * std::size_t(r.height); };
    const auto overlap = [](const GpuRegion& a, const GpuRegion& b) {
        const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
        const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
        return w > 0 && h > 0 ? std::size_t(w) * std::size_t(h) : std::size_t(0);
    };
    // The rectangles of each top, in the order of their left edges, and the widest of them:
    // of a row of them only those within reach to the side are looked at (a frame of
    // scattered glints has thousands, nearly all too far to the side of each other). The
    // ones passed over are exactly those the test below would pass over.
    std::vector<std::size_t> groupStart;
    std::vector<std::size_t> groupOf(rects.size());
    std::vector<int> widest;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (i == 0 || rects[i].y != rects[i - 1].y) {
            groupStart.push_back(i);
            widest.push_back(0);
        }
        groupOf[i] = groupStart.size() - 1;
        widest.back() = std::max(widest.back(), rects[i].width);
    }
    groupStart.push_back(rects.size());
    std::vector<std::uint8_t> gone(rects.size(), 0);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (gone[i])
            continue;
        bool grew = true;
        while (grew) {
            grew = false;
            GpuRegion& a = rects[i];
            bool below = false;
            for (std::size_t g = groupOf[i]; g + 1 < groupStart.size() && !below; ++g) {
                // Of this row, those whose right edge may lie within reach of a's left.
                const int reach = int(spare / std::size_t(std::max(1, a.height)));
                const long from = long(a.x) - reach - widest[g];
                const auto first = std::lower_bound(rects.begin() + std::ptrdiff_t(groupStart[g]),
                                                    rects.begin() + std::ptrdiff_t(groupStart[g + 1]), from,
                                                    [](const GpuRegion& r, long x) { return long(r.x) < x; });
                for (std::size_t j = std::max(i + 1, std::size_t(first - rects.begin())); j < groupStart[g + 1]; ++j) {
                    if (gone[j])
                        continue;
                    const GpuRegion& b = rects[j];
                    if (b.y > a.y + a.height + int(spare / std::size_t(std::max(1, a.width)))) {
                        below = true;   // later ones start lower still
                        break;
                    }
                    // The columns between the two, as tall as `a` at least, are in the box and
                    // in neither: most of the ones in reach lie too far to the side (and to
                    // the right of one too far, the rest of its row).
                    const int gap = std::max(b.x - (a.x + a.width), a.x - (b.x + b.width));
                    if (gap > 0 && std::size_t(gap) * std::size_t(a.height) > spare) {
                        if (b.x > a.x + a.width)
                            break;
                        continue;
                    }
                    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
                    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
                    const std::size_t box = std::size_t(x1 - x0) * std::size_t(y1 - y0);
                    if (box > area(a) + area(b) - overlap(a, b) + spare)
                        continue;
                    a = GpuRegion { x0, y0, x1 - x0, y1 - y0 };
                    gone[j] = 1;
                    grew = true;
                }
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (!gone[i])
            rects[kept++] = rects[i];
    rects.resize(kept);
}

std::size_t OverlayDamage::pixelCount(int joinGap, int spare) const
{
    std::size_t n = 0;
    for (const GpuRegion& r : regions(joinGap, spare))
        n += std::size_t(r.width) * std::size_t(r.height);
    return n;
}
