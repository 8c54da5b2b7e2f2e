#include "overlay/SnowRenderer.h"

#include "shaders/GPU.h"

#include <algorithm>

namespace {

// The per-draw uniform: the view's size in points and the time; the same 16 bytes feed
// the vertex stage (slot 1) and the fragment stage (slot 0).
struct SnowView {
    float width;
    float height;
    float time;
    float zero;
};
static_assert(sizeof(SnowView) == 16);

// The pipeline that draws a triangle of this kind: its family's own, or the general one.
const GpuPipelinePtr& pipelineFor(float kind, const GPU& context)
{
    // The thresholds of snowDraw: below 0.5 kind 0; up to 2.5 kinds 1 and 2; above 4.5 up
    // to 5.5 kind 5; above 5.5 up to 6.5 kind 6.
    if (kind < 0.5f)
        return context.snowFlakes;
    if (kind <= 2.5f)
        return context.snowCaps;
    if (kind > 4.5f && kind <= 5.5f)
        return context.snowLeaves;
    if (kind > 5.5f && kind <= 6.5f)
        return context.snowFireflies;
    return context.snowDraw;
}

} // namespace

const GPU& SnowRenderer::gpu()
{
    if (!gpu_)
        gpu_ = &GPU::shared();
    return *gpu_;
}

void SnowRenderer::encode(OverlayParticles& particles, GpuRenderEncoder& enc, QSizeF sizePt, float time)
{
    prepare(particles);
    draw(enc, sizePt, time);
}

std::size_t SnowRenderer::prepare(OverlayParticles& particles, Part part)
{
    lastCount_ = 0;
    lastDraws_ = 0;
    lastVertices_ = nullptr;
    prepared_ = nullptr;
    preparedAtlas_ = nullptr;
    const int bound = part == Part::all ? particles.vertexBound()
        : part == Part::lying           ? particles.lyingBound()
                                        : particles.movingBound();
    if (bound <= 0)
        return 0;
    const int slot = next_;
    next_ = (next_ + 1) % ringSize;

    const GPU& context = gpu();
    const std::size_t n = static_cast<std::size_t>(bound);
    GpuBufferPtr& buffer = buffers_[std::size_t(slot)];
    if (!buffer || buffer->length() < sizeof(SnowVertex) * n) {
        if (context.device)
            buffer = context.device->makeBuffer(std::max(48 * n, minimumBufferBytes), StorageMode::sharedStorage);
    }
    if (!buffer || buffer->length() < sizeof(SnowVertex) * n)
        return 0;

    SnowVertexWriter writer(static_cast<SnowVertex*>(buffer->contents()), n);
    switch (part) {
    case Part::all:
        particles.writeVertices(writer);
        break;
    case Part::lying:
        particles.writeLying(writer);
        break;
    case Part::moving:
        particles.writeMoving(writer);
        break;
    }
    const std::size_t m = writer.count();
    if (m == 0)
        return 0;
    prepared_ = buffer;
    preparedAtlas_ = particles.atlas();
    lastVertices_ = static_cast<const SnowVertex*>(buffer->contents());
    lastCount_ = m;
    return m;
}

void SnowRenderer::draw(GpuRenderEncoder& enc, QSizeF sizePt, float time)
{
    if (!prepared_ || lastCount_ == 0)
        return;
    const GPU& context = gpu();
    const std::size_t m = lastCount_;
    const SnowView view { float(sizePt.width()), float(sizePt.height()), time, 0.0f };
    enc.setVertexBuffer(prepared_, 0, 0);
    enc.setVertexBytes(view, 1);
    enc.setFragmentBytes(view, 0);
    enc.setFragmentTexture(preparedAtlas_ ? preparedAtlas_ : context.noiseTex, 0);
    // Runs of triangles of one family, in the order written, each with its own pipeline.
    const SnowVertex* vertices = lastVertices_;
    std::size_t start = 0;
    const GpuPipelinePtr* current = &pipelineFor(vertices[0].a.z, context);
    for (std::size_t i = 3; i <= m; i += 3) {
        const GpuPipelinePtr* next = i < m ? &pipelineFor(vertices[i].a.z, context) : nullptr;
        if (next == current)
            continue;
        enc.setPipelineState(*current);
        enc.drawPrimitives(PrimitiveType::triangle, int(start), int(i - start));
        ++lastDraws_;
        start = i;
        current = next;
    }
}
