#pragma once

#include "overlay/OverlayParticles.h"
#include "platform/gpu/Gpu.h"

#include <QSizeF>

#include <array>
#include <cstddef>

class GPU;

// Draws any OverlayParticles into an open render pass on a bgra8Unorm target with the
// pipeline GPU::snowDraw, or for the common kinds with their family's own pipeline, which
// gives the same pixels at a fraction of the cost on a software rasteriser (a draw call per
// run of one family in the order written: a snow frame makes two or three). Each frame's vertices go into the next of a ring
// of three buffers (so a frame never overwrites the one before it while that may still be
// read); a buffer is made on first need, at max(48 x bound, 65536) bytes (one and a half
// times the need, at least 64 KiB), replaced by a larger one only when a bound needs more
// than 32 x bound bytes, and never shrunk. Nothing is allocated per frame once the buffers
// are large enough. Owned by one overlay view (which may keep a second one for the snow
// that lies still), never shared; main thread only.
class SnowRenderer {
public:
    static constexpr int ringSize = 3;
    static constexpr std::size_t minimumBufferBytes = 65536;

    // Uses GPU::shared() (made at the first draw).
    SnowRenderer() = default;
    // Uses the given context; it must outlive the renderer.
    explicit SnowRenderer(const GPU& gpu) : gpu_(&gpu) {}

    // Draws the simulation's particles into the pass `enc` is encoding.
    //   sizePt: the view's size in points (the vertices' coordinate space: (0, 0) lands on
    //           the target's top-left corner, sizePt on its bottom-right)
    //   time:   seconds, the shader's clock for glints and steam (the view's age)
    // A bound of 0 or less does nothing and leaves the ring where it is; a positive bound
    // takes the next buffer, and a simulation that then writes nothing draws nothing.
    // When the device gives no buffer the frame's particles are skipped.
    void encode(OverlayParticles& particles, GpuRenderEncoder& enc, QSizeF sizePt, float time);
    // encode() in two steps, for a caller that needs to know where the particles lie before
    // it draws them: prepare() takes the next buffer and writes the vertices (the count,
    // 0 when there is nothing to draw; lastVertices() shows them), draw() draws them into
    // the pass `enc` is encoding.
    // Which of the particles' triangles prepare() writes (OverlayParticles::writeLying()
    // and writeMoving()).
    enum class Part { all, lying, moving };
    std::size_t prepare(OverlayParticles& particles, Part part = Part::all);
    void draw(GpuRenderEncoder& enc, QSizeF sizePt, float time);

    // The ring, for tests and measurements.
    const std::array<GpuBufferPtr, ringSize>& buffers() const { return buffers_; }
    // The slot the next draw with something to draw takes.
    int next() const { return next_; }
    // Vertices the last encode() drew (0 when it drew nothing).
    std::size_t lastVertexCount() const { return lastCount_; }
    // Draw calls the last encode() made.
    int lastDrawCount() const { return lastDraws_; }
    // The vertices the last encode() drew (lastVertexCount() of them), until the next
    // encode(); null when it drew nothing.
    const SnowVertex* lastVertices() const { return lastVertices_; }

private:
    const GPU& gpu();

    const GPU* gpu_ = nullptr;
    std::array<GpuBufferPtr, ringSize> buffers_ {};
    int next_ = 0;
    std::size_t lastCount_ = 0;
    int lastDraws_ = 0;
    const SnowVertex* lastVertices_ = nullptr;
    GpuBufferPtr prepared_;
    GpuTexturePtr preparedAtlas_;
};
