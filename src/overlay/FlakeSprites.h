#pragma once

#include "overlay/OverlayParticles.h"
#include "platform/gpu/Gpu.h"

#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

class GPU;

// Falling flakes placed on the processor, for a window that takes its frames as pixels: a
// software rasteriser spends far more on one small draw (binning, waking its threads, the
// vertices) than on the few thousand pixels ~600 flakes cover. The look stays the particle
// pipeline's: bake() draws every radius step at every sub-pixel phase once with
// GPU::snowFlakes into an atlas and reads it back; place() turns a frame's flake quads into
// atlas cells and paint() blends them (premultiplied, over) into the frame's pixels. A
// flake lands within half a phase step (1/8 pixel) and half a radius step of where the
// pipeline puts it. Main thread only.
class FlakeSprites {
public:
    static constexpr float minRadius = 0.6f;
    static constexpr float maxRadius = 4.0f;
    static constexpr float radiusStep = 0.05f;
    static constexpr int phases = 8;
    static constexpr int radii = int((maxRadius - minRadius) / radiusStep + 0.5f) + 1;

    // Uses the given context; it must outlive this.
    explicit FlakeSprites(const GPU& gpu) : gpu_(gpu) {}

    // Draws and reads back the atlas for `scale` pixels per point, unless it is there;
    // false when it cannot be had (no device).
    bool bake(double scale);
    bool baked(double scale) const { return !cells_.empty() && scale_ == scale; }

    // Takes the triangles of `v` (n vertices, points) as this frame's flakes: true when every
    // one belongs to an axis-aligned flake quad (kind 0) of a radius the atlas holds, as
    // falling snow writes them; otherwise false, and nothing is placed (the caller draws
    // them through the pipeline).
    bool place(const SnowVertex* v, std::size_t n);
    std::size_t count() const { return placed_.size(); }
    // The pixels paint() may colour for each placed flake, in order (frame pixels, not
    // clipped to the frame).
    void rects(std::vector<QRect>& out) const;
    void clear() { placed_.clear(); }

    // Blends the placed flakes, in order, over `pixels` (B, G, R, A premultiplied, top row
    // first, `size` pixels, bytesPerRow apart); what falls outside is left out.
    // With saveUnder, each flake first copies there the pixels it covers (its rects()
    // clipped to the frame, rows packed, flake after flake): put back in the reverse order
    // they give the pixels as they were.
    void paint(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size, std::uint8_t* saveUnder = nullptr) const;

    // The half-width (points) of the quad the particle pipeline draws a flake of radius r in.
    static float quadHalf(float r) { return 1.7f * r + 1; }

private:
    struct Cell {
        std::uint32_t offset = 0;   // of its first kept pixel in texels_
        std::uint8_t x0 = 0, y0 = 0, w = 0, h = 0;   // the kept pixels within the cell
    };
    struct Placed {
        int x = 0, y = 0;       // the cell's top-left pixel in the frame
        std::uint32_t cell = 0;
        std::uint16_t opacity = 0;   // 0 ... 256
    };

    const GPU& gpu_;
    double scale_ = 0;
    int cellSize_ = 0;
    int origin_ = 0;   // the pixel of a cell whose left/top edge is the phase-0 centre
    std::vector<Cell> cells_;
    std::vector<std::uint8_t> texels_;
    std::vector<Placed> placed_;
};
