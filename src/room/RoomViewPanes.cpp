// The kept frame's snowy panes on the CPU. A pane is its still parts (the painting with the
// light held, how far inside the pane, the frost's cover) and the snow's coverage behind
// it; the mix of the two (roomPaneCompose) is a few multiply-adds a pixel, which a pass of
// the software rasteriser pays many times over. The still parts are read back when they
// are drawn again or relit, the coverage each time the panes are drawn.
#include "room/RoomView.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace {

using V4 = float __attribute__((vector_size(16)));

float saturate(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Texels read back at a time.
constexpr std::size_t readBandTexels = 65536;

std::uint16_t unorm16(float v)
{
    return std::uint16_t(saturate(v) * 65535.0f + 0.5f);
}

// One pixel of a pane (B, G, R, A bytes in memory order): the still parts with the snow's
// coverage behind them.
std::uint32_t paneColour(const std::array<std::uint16_t, 4>& held, std::uint16_t frost, std::uint8_t coverage)
{
    // The four 16-bit parts widened in one go: every such value is a float exactly.
    __m128i parts;
    std::memcpy(&parts, held.data(), 8);
    parts = _mm_unpacklo_epi16(parts, _mm_setzero_si128());
    const V4 still = V4(_mm_cvtepi32_ps(parts)) * (1.0f / 65535);
    const float frostA = float(frost) * (1.0f / 65535);
    const float inPane = still[3];
    V4 colour = still;
    // No flake behind and no frost over it: the mix below leaves the still parts as they are.
    if (inPane > 0 && (coverage > 0 || frost > 0)) {
        // Flakes only ever lighten; the frost over them.
        const float lm = 0.3f * still[0] + 0.59f * still[1] + 0.11f * still[2];
        const float fl = 0.42f + 0.58f * saturate(1.6f * lm + 0.2f);
        const V4 flake { 0.93f * fl, 0.95f * fl, 1.0f * fl, 0 };
        const float s = saturate(float(coverage) / 255.0f) * inPane;
        const V4 lighter = still > flake ? still : flake;
        const V4 seen = still * (1 - s) + lighter * s;
        const float ic = 0.45f + 0.55f * saturate(1.5f * lm + 0.15f);
        const V4 ice { 0.86f * ic, 0.91f * ic, 0.98f * ic, 0 };
        colour = seen * (1 - frostA) + ice * frostA;
    }
    // Clamped, rounded and truncated as a cast would, four lanes at once; R, G, B to B, G, R
    // and an opaque alpha. The packs cannot saturate what the clamp already bounds.
    colour = colour < 0 ? V4 { 0, 0, 0, 0 } : colour;
    colour = colour > 1 ? V4 { 1, 1, 1, 1 } : colour;
    colour = colour * 255.0f + 0.5f;
    const V4 bgra = __builtin_shufflevector(colour, V4 { 255, 255, 255, 255 }, 2, 1, 0, 7);
    const __m128i i = _mm_cvttps_epi32(__m128(bgra));
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128())));
}

} // namespace

bool& RoomView::panesOnProcessor()
{
    static bool onProcessor = true;
    return onProcessor;
}

bool& RoomView::panesWhereSnowMoves()
{
    static bool whereMoves = true;
    return whereMoves;
}

bool RoomView::composePanes(const RoomUniforms& u, const QRect& window, QRegion& region, bool snowOnly, const QRegion& over)
{
    PaneTerms& t = paneTerms_;
    const GpuTexturePtr& still0 = paneLayer_.still[0];
    const GpuTexturePtr& still1 = paneLayer_.still[1];
    const int w = window.width(), h = window.height();
    const QRect covBox(int(u.snowBox.x), int(u.snowBox.y), int(u.snowBox.z), int(u.snowBox.w));
    if (!panesOnProcessor() || u.pix.x >= 1.5f || !kept_.texture || !snowCov_ || window.isEmpty() || !still0 || !still1
        || still0->width() != w || still0->height() != h || still1->width() != w || still1->height() != h
        || snowCov_->width() != covBox.width() || snowCov_->height() != covBox.height())
        return false;
    // Every pixel drawn here or none: the GPU draws the panes otherwise.
    if (!window.intersected(covBox).contains(region.boundingRect()))
        return false;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // Panes left out of the kept frame lie in the old box's pixels.
    if (t.window != window)
        keepPanes();
    const bool whole = !t.ready || t.window != window || paneLayer_.drawnSinceRead;
    // A step of the frost drew its layer alone: only that is read again.
    if (whole || paneLayer_.frostSinceRead) {
        t.window = window;
        t.current = QRegion();
        t.still.resize(n);
        t.frost.resize(n);
        // A band of rows at a time: the scratch stays small whatever the window's size.
        const int band = std::max(1, int(readBandTexels / std::size_t(w)));
        t.half.resize(std::size_t(w) * std::size_t(std::min(band, h)) * 4);
        t.values.resize(t.half.size());
        for (int y0 = 0; y0 < h; y0 += band) {
            const int rows = std::min(band, h - y0);
            const std::size_t first = std::size_t(y0) * std::size_t(w), count = std::size_t(w) * std::size_t(rows);
            if (whole) {
                still0->getBytes(t.half.data(), std::size_t(w) * 8, { 0, y0, w, rows });
                qFloatFromFloat16(t.values.data(), t.half.data(), qsizetype(count * 4));
                for (std::size_t i = 0; i < count; ++i)
                    for (std::size_t ch = 0; ch < 4; ++ch)
                        t.still[first + i][ch] = unorm16(t.values[i * 4 + ch]);
            }
            // The frost's layer: its first channel (of one, or of four).
            const std::size_t channels = std::size_t(channelCount(still1->pixelFormat()));
            still1->getBytes(t.half.data(), std::size_t(w) * 2 * channels, { 0, y0, w, rows });
            qFloatFromFloat16(t.values.data(), t.half.data(), qsizetype(count * channels));
            for (std::size_t i = 0; i < count; ++i)
                t.frost[first + i] = unorm16(t.values[i * channels]);
        }
        paneLayer_.drawnSinceRead = false;
        paneLayer_.frostSinceRead = false;
        t.ready = true;
        t.plainReady = false;
    }
    // Still parts relit in place: no pane is as last composed.
    if (!t.plainReady)
        t.current = QRegion();
    // The coverage lies pixel on pixel on the drawable: each pixel reads its own value.
    const std::size_t cw = std::size_t(covBox.width());
    if (!coverageOnCpu_ || t.coverage.size() != cw * std::size_t(covBox.height())) {
        t.coverage.resize(cw * std::size_t(covBox.height()));
        snowCov_->getBytes(t.coverage.data(), cw, { 0, 0, covBox.width(), covBox.height() });
    }

    // The tiles with a flake now. Where a tile had none at the last compose and has none now
    // its panes are the plain colours still: they stay as they are.
    const int columns = (covBox.width() + paneTileWidth - 1) / paneTileWidth;
    const int tileRows = (covBox.height() + paneTileHeight - 1) / paneTileHeight;
    const std::size_t tiles = std::size_t(columns) * std::size_t(tileRows);
    t.flakesNow.assign(tiles, 0);
    for (int y = 0; y < covBox.height(); ++y) {
        const std::uint8_t* row = &t.coverage[std::size_t(y) * cw];
        std::uint8_t* marks = &t.flakesNow[std::size_t(y / paneTileHeight) * std::size_t(columns)];
        for (int c = 0; c < columns; ++c) {
            if (marks[c])
                continue;
            const int x = c * paneTileWidth;
            if (x + paneTileWidth <= covBox.width()) {
                std::uint64_t v[2];
                std::memcpy(v, row + x, 16);
                marks[c] = (v[0] | v[1]) != 0;
            } else {
                for (int i = x; i < covBox.width() && !marks[c]; ++i)
                    marks[c] = row[i] != 0;
            }
        }
    }
    const bool sameTiles = t.flakes.size() == tiles;
    if (snowOnly && panesWhereSnowMoves() && sameTiles && region.subtracted(t.current).isEmpty()) {
        // Each row of tiles a band of runs, as a region's rectangles lie.
        std::vector<QRect> runs;
        for (int r = 0; r < tileRows; ++r) {
            const int y = covBox.y() + r * paneTileHeight, rows = std::min(paneTileHeight, covBox.bottom() + 1 - y);
            const std::size_t at = std::size_t(r) * std::size_t(columns);
            for (int c = 0; c < columns;) {
                if (!t.flakesNow[at + std::size_t(c)] && !t.flakes[at + std::size_t(c)]) {
                    ++c;
                    continue;
                }
                const int first = c;
                while (c < columns && (t.flakesNow[at + std::size_t(c)] || t.flakes[at + std::size_t(c)]))
                    ++c;
                const int x = covBox.x() + first * paneTileWidth;
                runs.emplace_back(x, y, std::min(covBox.x() + c * paneTileWidth, covBox.right() + 1) - x, rows);
            }
        }
        QRegion snow;
        snow.setRects(runs.data(), int(runs.size()));
        region = region.intersected(snow) + region.intersected(over);
    } else {
        t.current += region;
    }
    t.flakes.swap(t.flakesNow);

    // Most of a pane has no flake behind it at a time: those pixels take a colour worked out
    // once for the still parts by the same arithmetic, and only where panes are drawn (the
    // frost moves the still parts on while the cold grows).
    if (!t.plainReady) {
        t.plain.resize(n);
        t.plainDone = QRegion();
        t.plainReady = true;
    }
    for (const QRect& r : region.subtracted(t.plainDone))
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const std::size_t at = std::size_t(y - window.y()) * std::size_t(w) + std::size_t(r.x() - window.x());
            for (std::size_t i = at; i < at + std::size_t(r.width()); ++i)
                t.plain[i] = paneColour(t.still[i], t.frost[i], 0);
        }
    t.plainDone += region;
    // For the window the panes go into the box's pixels, which it is given (writePanes) and
    // the kept frame when something reads it (keepPanes); otherwise into the kept frame.
    if (t.forWindow)
        t.shown.resize(n);
    for (const QRect& r : region) {
        const std::size_t rowBytes = std::size_t(r.width()) * 4;
        if (!t.forWindow)
            t.out.resize(rowBytes * std::size_t(r.height()));
        for (int y = 0; y < r.height(); ++y) {
            const std::size_t at = std::size_t(r.y() + y - window.y()) * std::size_t(w) + std::size_t(r.x() - window.x());
            const std::uint8_t* cov = &t.coverage[std::size_t(r.y() + y - covBox.y()) * cw + std::size_t(r.x() - covBox.x())];
            std::uint32_t* out = t.forWindow ? &t.shown[at] : reinterpret_cast<std::uint32_t*>(&t.out[std::size_t(y) * rowBytes]);
            const std::uint32_t* plain = &t.plain[at];
            const std::array<std::uint16_t, 4>* still = &t.still[at];
            const std::uint16_t* frost = &t.frost[at];
            const int width = r.width();
            int x = 0;
            while (x < width) {
                // Sixteen pixels with no flake behind them at a time: their plain colours.
                if (x + 16 <= width) {
                    std::uint64_t c[2];
                    std::memcpy(c, cov + x, 16);
                    if ((c[0] | c[1]) == 0) {
                        std::memcpy(out + x, plain + x, 16 * 4);
                        x += 16;
                        continue;
                    }
                }
                const int end = std::min(width, x + 16);
                for (; x < end; ++x)
                    out[x] = cov[x] == 0 ? plain[x] : paneColour(still[x], frost[x], cov[x]);
            }
        }
        if (!t.forWindow)
            kept_.texture->replace({ r.x(), r.y(), r.width(), r.height() }, 0, t.out.data(), rowBytes);
    }
    if (t.forWindow) {
        t.pending += region;
        t.fresh += region;
    } else {
        t.pending -= region;
    }
    ++t.frames;
    return true;
}

void RoomView::writePanes(std::uint8_t* pixels, std::size_t bytesPerRow, const QRegion& region) const
{
    const PaneTerms& t = paneTerms_;
    const std::size_t w = std::size_t(t.window.width());
    if (t.shown.size() != w * std::size_t(t.window.height()))
        return;
    for (const QRect& r : region.intersected(t.window))
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const std::size_t at = std::size_t(y - t.window.y()) * w + std::size_t(r.x() - t.window.x());
            std::memcpy(pixels + std::size_t(y) * bytesPerRow + std::size_t(r.x()) * 4, &t.shown[at], std::size_t(r.width()) * 4);
        }
}

void RoomView::keepPanes()
{
    PaneTerms& t = paneTerms_;
    if (t.pending.isEmpty())
        return;
    if (kept_.texture && t.shown.size() == std::size_t(t.window.width()) * std::size_t(t.window.height()))
        for (const QRect& r : t.pending) {
            const std::size_t at = std::size_t(r.y() - t.window.y()) * std::size_t(t.window.width())
                + std::size_t(r.x() - t.window.x());
            kept_.texture->replace({ r.x(), r.y(), r.width(), r.height() }, 0, &t.shown[at],
                                   std::size_t(t.window.width()) * 4);
        }
    t.pending = QRegion();
    t.fresh = QRegion();
}
