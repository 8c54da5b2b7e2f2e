// The overlay's kept frames composed on the processor: a copy in memory of the layer the
// particles are drawn over, read back where it changes, copied into the window's pixels
// where something changed, and the flakes painted over it.

#include "overlay/FrostOverlay.h"

#include "platform/gpu/Gpu.h"

#include <algorithm>
#include <cstring>

bool FrostView::readUnder(const Frame& f, const OverlayDamage& changed, bool fresh, GpuCommandBuffer& commandBuffer)
{
    const GpuTexturePtr& layer = under();
    if (!layer || layer->width() != f.pixels.width() || layer->height() != f.pixels.height())
        return false;
    const std::size_t bytes = std::size_t(f.pixels.width()) * std::size_t(f.pixels.height()) * 4;
    const bool known = !fresh && underCopyOf_ == layer.get() && underCopySize_ == f.pixels && underCopy_.size() == bytes;
    std::vector<GpuRegion> reads;
    if (!known)
        reads.push_back(GpuRegion { 0, 0, f.pixels.width(), f.pixels.height() });
    else if (!changed.isEmpty())
        reads = changed.regions(joinGap, joinSpare);
    std::size_t readBytes = 0;
    for (const GpuRegion& r : reads)
        readBytes += std::size_t(r.width) * std::size_t(r.height) * 4;
    composing_.pixels.resize(readBytes);
    if (!reads.empty() && !commandBuffer.readTexture(layer, reads, composing_.pixels.data()))
        return false;
    underCopy_.resize(bytes);
    underCopyOf_ = layer.get();
    underCopySize_ = f.pixels;
    composing_.reads = std::move(reads);
    // A copy that did not hold what the window shows cannot tell where that differs from
    // the layer (the copy keeps a level's difference where the window does): all of the
    // frame goes in.
    composing_.known = known;
    composing_.whole = !known;
    return true;
}

void FrostView::spriteDamage(const std::vector<QRect>& before, const std::vector<QRect>& now, QSize pixels,
                             std::vector<GpuRegion>& damage)
{
    // A flake keeps its place in the list from frame to frame (but for those that land or
    // melt, whose places the last ones take), and moves by a pixel or two: where it was and
    // where it is make one rectangle unless that takes in more than a few spare pixels.
    constexpr int spare = 16;
    const QRect all(QPoint(0, 0), pixels);
    const auto area = [](const QRect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); };
    const auto add = [&](const QRect& r) {
        const QRect clipped = r.intersected(all);
        if (!clipped.isEmpty())
            damage.push_back(GpuRegion { clipped.x(), clipped.y(), clipped.width(), clipped.height() });
    };
    const std::size_t pairs = std::min(before.size(), now.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const QRect joined = before[i].united(now[i]);
        if (area(joined) <= area(before[i]) + area(now[i]) + spare) {
            add(joined);
        } else {
            add(before[i]);
            add(now[i]);
        }
    }
    for (std::size_t i = pairs; i < before.size(); ++i)
        add(before[i]);
    for (std::size_t i = pairs; i < now.size(); ++i)
        add(now[i]);
}

std::vector<QRect> FrostView::composePixels(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size)
{
    if (!composed_ || !pixels || size != underCopySize_)
        return {};
    composed_ = false;   // once
    const std::size_t stride = std::size_t(size.width()) * 4;
    // The copy brought up to date where it held the layer, on blocks of `block` pixels
    // square: a block goes in where a channel moved by more than one level (a twinkle moves
    // a few pixels of a tile, most of them by less), and the copy keeps what the window
    // shows, so that what shows stays within one level of the layer.
    constexpr int block = OverlayDamage::tile / 2;
    OverlayDamage moved(size * 2);   // a tile of it is a block
    const std::uint8_t* from = composing_.pixels.data();
    for (const GpuRegion& r : composing_.reads) {
        const std::size_t rowBytes = std::size_t(r.width) * 4;
        if (!composing_.known) {
            for (int y = r.y; y < r.y + r.height; ++y, from += rowBytes)
                std::memcpy(underCopy_.data() + std::size_t(y) * stride + std::size_t(r.x) * 4, from, rowBytes);
            continue;
        }
        for (int by = r.y; by < r.y + r.height; by = (by / block + 1) * block) {
            const int rows = std::min(r.y + r.height, (by / block + 1) * block) - by;
            for (int x = r.x; x < r.x + r.width;) {
                const int end = std::min(r.x + r.width, (x / block + 1) * block);
                const std::size_t n = std::size_t(end - x) * 4;
                // Where the creeping level was drawn again the layer lags it by up to a step
                // already: the copy takes it exactly.
                const bool exact = levelRedrawn_.pixels() == size
                    && levelRedrawn_.marked(x / OverlayDamage::tile, by / OverlayDamage::tile);
                bool differs = false;
                for (int y = by; y < by + rows && !differs; ++y) {
                    const std::uint8_t* a = underCopy_.data() + std::size_t(y) * stride + std::size_t(x) * 4;
                    const std::uint8_t* b = from + std::size_t(y - r.y) * rowBytes + std::size_t(x - r.x) * 4;
                    if (std::memcmp(a, b, n) == 0)
                        continue;
                    differs = exact;
                    for (std::size_t i = 0; i < n && !differs; ++i)
                        differs = a[i] > b[i] + 1 || b[i] > a[i] + 1;
                }
                if (differs) {
                    for (int y = by; y < by + rows; ++y)
                        std::memcpy(underCopy_.data() + std::size_t(y) * stride + std::size_t(x) * 4,
                                    from + std::size_t(y - r.y) * rowBytes + std::size_t(x - r.x) * 4, n);
                    moved.add(QRect(2 * x, 2 * by, 2 * (end - x), 2 * rows));
                }
                x = end;
            }
        }
        from += rowBytes * std::size_t(r.height);
    }
    if (glints_.behind && glints_.edge && (glints_.repaint || !composing_.reads.empty()))
        paintEdge(moved);
    if (glints_.behind && (glints_.repaint || !composing_.reads.empty()))
        paintGlints(moved);
    else if (!glints_.behind)
        glints_.steadyHeld = false;   // read back without the glints painted over
    if (composing_.pixels.capacity() > (std::size_t(1) << 20))
        std::vector<std::uint8_t>().swap(composing_.pixels);   // a whole read-back's worth is not kept

    const auto copy = [&](int x, int y, int width, int height) {
        for (int row = y; row < y + height; ++row)
            std::memcpy(pixels + std::size_t(row) * bytesPerRow + std::size_t(x) * 4,
                        underCopy_.data() + std::size_t(row) * stride + std::size_t(x) * 4, std::size_t(width) * 4);
    };
    // The window's pixels are the copy but for the flakes painted last: the pixels saved
    // under those go back first (the blocks that moved are copied over them after).
    const bool restore = !composing_.whole && composing_.afterComposed && underFlakes_.valid
        && underFlakes_.pixels == pixels && underFlakes_.bytesPerRow == bytesPerRow && underFlakes_.size == size;
    underFlakes_.valid = false;
    if (restore) {
        // Flake by flake from the last painted: one painted over another saved its paint.
        // Their rows lie scattered over the window's pixels: those of a flake a few on are
        // fetched while this one goes back.
        const std::uint8_t* saved = underFlakes_.bytes.data() + underFlakes_.bytes.size();
        const std::vector<QRect>& flakes = underFlakes_.rects;
        constexpr std::size_t ahead = 4;
        for (auto r = flakes.rbegin(); r != flakes.rend(); ++r) {
            if (std::size_t(flakes.rend() - r) > ahead) {
                const QRect& next = r[ahead];
                for (int row = next.y(); row <= next.bottom(); ++row) {
                    std::uint8_t* at = pixels + std::size_t(row) * bytesPerRow;
                    __builtin_prefetch(at + std::size_t(next.x()) * 4, 1);
                    __builtin_prefetch(at + std::size_t(next.right()) * 4, 1);
                }
            }
            const std::size_t n = std::size_t(r->width()) * 4;
            saved -= n * std::size_t(r->height());
            const std::uint8_t* from = saved;
            for (int row = r->y(); row <= r->bottom(); ++row, from += n)
                std::memcpy(pixels + std::size_t(row) * bytesPerRow + std::size_t(r->x()) * 4, from, n);
        }
    }
    std::vector<QRect> rects;
    if (composing_.whole) {
        rects.emplace_back(QPoint(0, 0), size);
        copy(0, 0, size.width(), size.height());
    } else {
        // The window's pixels hold the copy but where flakes were painted: only the blocks
        // that moved and the flakes' rectangles go in from the copy, not all of the joined
        // rectangles the window system is given.
        if (!moved.isEmpty()) {
            // The window system is given the tiles round the blocks (what it shows beside
            // the blocks is what these pixels hold): joined on the tiles' coarser grid, far
            // fewer rectangles to join.
            OverlayDamage tiles(size);
            for (int r = 0; r < moved.rows(); ++r) {
                const int y = r * block, rows = std::min(block, size.height() - y);
                for (int c = moved.nextMarked(0, r); c < moved.columns(); c = moved.nextMarked(c, r)) {
                    const int c0 = c;
                    while (c < moved.columns() && moved.marked(c, r))
                        ++c;
                    const int x = c0 * block, width = std::min(c * block, size.width()) - x;
                    copy(x, y, width, rows);
                    tiles.add(QRect(x, y, width, rows));
                }
            }
            for (const GpuRegion& r : tiles.regions(joinGap, joinSpare))
                rects.emplace_back(r.x, r.y, r.width, r.height);
        }
        for (const GpuRegion& r : composing_.sprites) {
            if (!restore)
                copy(r.x, r.y, r.width, r.height);
            rects.emplace_back(r.x, r.y, r.width, r.height);
        }
    }
    // What the flakes are painted over, saved for the next frame as they are painted.
    underFlakes_.rects.clear();
    std::size_t savedBytes = 0;
    const QRect all(QPoint(0, 0), size);
    for (const QRect& r : keptSprites_.rects)
        if (const QRect clipped = r.intersected(all); !clipped.isEmpty()) {
            underFlakes_.rects.push_back(clipped);
            savedBytes += std::size_t(clipped.width()) * std::size_t(clipped.height()) * 4;
        }
    underFlakes_.bytes.resize(savedBytes);
    underFlakes_.pixels = pixels;
    underFlakes_.bytesPerRow = bytesPerRow;
    underFlakes_.size = size;
    underFlakes_.valid = sprites_ && sprites_->count() == keptSprites_.rects.size();
    if (sprites_)
        sprites_->paint(pixels, bytesPerRow, size, underFlakes_.valid ? underFlakes_.bytes.data() : nullptr);
    return rects;
}

void FrostView::paintEdge(OverlayDamage& moved)
{
    const QSize size = underCopySize_;
    OverlayDamage grid(size);
    const int columns = grid.columns();
    const std::size_t tiles = std::size_t(columns) * std::size_t(grid.rows());
    if (tileLevel_.size() != tiles || !renderer_ || QSize(renderer_->widthPx(), renderer_->heightPx()) != size
        || layerArea_.pixels() != size)
        return;
    const float level = layerInputs_.level;
    // A pixel's colour moves at once only while its front (level - pattern) crosses the
    // crisp edge, 0 to 0.025: of the tiles to paint, those between the least and the most
    // level the copy may hold there and the layer's level.
    const bool caps = lying_.held && lying_.layer && underCopyOf_ == lying_.layer.get() && lying_.tiles.pixels() == size;
    std::vector<std::uint8_t> paint(tiles, 0);
    OverlayDamage read(size);
    if (!glints_.repaint)
        for (const GpuRegion& r : composing_.reads)
            read.add(QRect(r.x, r.y, r.width, r.height));
    float lo = level, hi = level;
    bool any = false;
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < columns; ++c) {
            const std::size_t t = std::size_t(r) * std::size_t(columns) + std::size_t(c);
            if (tileLevel_[t] == level || !layerArea_.marked(c, r) || (caps && lying_.tiles.marked(c, r)) || (!glints_.repaint && !read.marked(c, r)))
                continue;
            paint[t] = 1;
            any = true;
            lo = std::min(lo, tileLevel_[t]);
            hi = std::max(hi, tileLevel_[t]);
        }
    if (!any)
        return;
    lo = std::min(lo, glints_.edgeLevel) - 0.0251f;
    hi = std::max(hi, glints_.edgeLevel) + 0.0001f;
    if (glints_.repaint)
        glints_.edgeLevel = level;
    const std::vector<FrostRenderer::GlintPixel>* band = renderer_->edgeBand(lo, hi);
    if (!band)
        return;
    const std::size_t stride = std::size_t(size.width()) * 4;
    const auto first = std::lower_bound(band->begin(), band->end(), lo,
                                        [](const FrostRenderer::GlintPixel& p, float v) { return p.f[0] < v; });
    for (auto it = first; it != band->end() && !(it->f[0] > hi); ++it) {
        const FrostRenderer::GlintPixel& p = *it;
        if (p.x >= size.width() || p.y >= size.height())
            continue;
        const std::size_t t = std::size_t(p.y / OverlayDamage::tile) * std::size_t(columns) + std::size_t(p.x / OverlayDamage::tile);
        if (!paint[t])
            continue;
        std::uint8_t* at = underCopy_.data() + std::size_t(p.y) * stride + std::size_t(p.x) * 4;
        std::uint8_t colour[4];
        const std::uint32_t c = FrostRenderer::glintColour(p, layerInputs_);
        std::memcpy(colour, &c, 4);
        if (std::memcmp(at, colour, 4) == 0)
            continue;
        std::memcpy(at, colour, 4);
        moved.markTile(2 * p.x / OverlayDamage::tile, 2 * p.y / OverlayDamage::tile);
    }
}

void FrostView::paintGlints(OverlayDamage& moved)
{
    const std::vector<FrostRenderer::GlintPixel>& glints = renderer_->glintPixels();
    // What does not move with the time alone is worked out again only when the level or the
    // glints listed change: a twinkle then costs a sine per glint the ice covers.
    if (glints_.baseLevel != layerInputs_.level || glints_.baseListing != renderer_->glintListings()
        || glints_.bases.size() != glints.size()) {
        glints_.bases.resize(glints.size());
        glints_.sparkling.clear();
        for (std::size_t i = 0; i < glints.size(); ++i) {
            glints_.bases[i] = FrostRenderer::glintBase(glints[i], layerInputs_.level);
            if (glints_.bases[i].sparkle != 0)
                glints_.sparkling.push_back(std::uint32_t(i));
        }
        glints_.baseLevel = layerInputs_.level;
        glints_.baseListing = renderer_->glintListings();
        glints_.colourTime = -1;
        glints_.coloursOfBases = false;
        glints_.steadyHeld = false;
    }
    if (glints_.colours.size() != glints.size() || !glints_.coloursOfBases) {
        glints_.colours.resize(glints.size());
        for (std::size_t i = 0; i < glints.size(); ++i)
            glints_.colours[i] = FrostRenderer::glintColour(glints_.bases[i], layerInputs_.time);
        glints_.colourTime = layerInputs_.time;
        glints_.coloursOfBases = true;
    } else if (glints_.colourTime != layerInputs_.time) {
        // Without a sparkle the time does not enter a glint's colour.
        for (const std::uint32_t i : glints_.sparkling)
            glints_.colours[i] = FrostRenderer::glintColour(glints_.bases[i], layerInputs_.time);
        glints_.colourTime = layerInputs_.time;
    }
    // A copy of the layer of lying snow holds the caps' tiles as drawn (their glints drawn
    // at the layer's time under them).
    const bool caps = lying_.held && lying_.layer && underCopyOf_ == lying_.layer.get()
        && lying_.tiles.pixels() == underCopySize_;
    const std::size_t stride = std::size_t(underCopySize_.width()) * 4;
    const auto paint = [&](std::size_t i) {
        const FrostRenderer::GlintPixel& g = glints[i];
        if (g.x >= underCopySize_.width() || g.y >= underCopySize_.height()
            || (caps && lying_.tiles.marked(g.x / OverlayDamage::tile, g.y / OverlayDamage::tile)))
            return;
        std::uint8_t* at = underCopy_.data() + std::size_t(g.y) * stride + std::size_t(g.x) * 4;
        // A twinkle moves most of a highlight's pixels by a level or less between refreshes:
        // those keep what the window shows (within a level of the layer), as read-backs do.
        std::uint8_t colour[4];
        std::memcpy(colour, &glints_.colours[i], 4);
        bool differs = false;
        for (int k = 0; k < 4; ++k)
            differs = differs || at[k] > colour[k] + 1 || colour[k] > at[k] + 1;
        if (!differs)
            return;
        std::memcpy(at, colour, 4);
        moved.markTile(2 * g.x / OverlayDamage::tile, 2 * g.y / OverlayDamage::tile);
    };
    if (glints_.repaint && !glints_.steadyHeld) {
        for (std::size_t i = 0; i < glints.size(); ++i)
            paint(i);
        glints_.repaint = false;
        glints_.steadyHeld = true;
        return;
    }
    if (glints_.repaint) {
        // Glints without a sparkle (most of them, where the ice has not reached) keep their
        // colour while the level holds: the copy holds it since they were all painted, but
        // where it was read back since (those below).
        // Their pixels lie scattered over the copy, most of them out of the caches: each is
        // fetched a few glints ahead of its turn.
        const std::vector<std::uint32_t>& sparkling = glints_.sparkling;
        constexpr std::size_t ahead = 16;
        for (std::size_t k = 0; k < sparkling.size(); ++k) {
            if (k + ahead < sparkling.size()) {
                const FrostRenderer::GlintPixel& g = glints[sparkling[k + ahead]];
                if (g.x < underCopySize_.width() && g.y < underCopySize_.height())
                    __builtin_prefetch(underCopy_.data() + std::size_t(g.y) * stride + std::size_t(g.x) * 4, 1);
            }
            paint(sparkling[k]);
        }
        glints_.repaint = false;
    }
    // Between twinkles only what was read back may have brought older glints in: the glints
    // of those tiles alone, found by their rows (the renderer lists them row by row).
    if (composing_.reads.empty())
        return;
    OverlayDamage read(underCopySize_);
    for (const GpuRegion& r : composing_.reads)
        read.add(QRect(r.x, r.y, r.width, r.height));
    const std::vector<std::size_t>& rows = renderer_->glintRows();
    if (rows.size() != std::size_t(underCopySize_.height()) + 1) {
        for (std::size_t i = 0; i < glints.size(); ++i)
            if (glints[i].x < underCopySize_.width() && glints[i].y < underCopySize_.height()
                && read.marked(glints[i].x / OverlayDamage::tile, glints[i].y / OverlayDamage::tile))
                paint(i);
        return;
    }
    for (int row = 0; row < read.rows(); ++row)
        for (int c = 0; c < read.columns();) {
            if (!read.marked(c, row)) {
                ++c;
                continue;
            }
            const int c0 = c;
            while (c < read.columns() && read.marked(c, row))
                ++c;
            const int x0 = c0 * OverlayDamage::tile, x1 = c * OverlayDamage::tile;
            const int y1 = std::min((row + 1) * OverlayDamage::tile, underCopySize_.height());
            for (int y = row * OverlayDamage::tile; y < y1; ++y) {
                const auto first = glints.begin() + std::ptrdiff_t(rows[std::size_t(y)]);
                const auto last = glints.begin() + std::ptrdiff_t(rows[std::size_t(y) + 1]);
                auto it = std::lower_bound(first, last, x0,
                                           [](const FrostRenderer::GlintPixel& g, int x) { return g.x < x; });
                for (; it != last && it->x < x1; ++it)
                    paint(std::size_t(it - glints.begin()));
            }
        }
}
