#include "overlay/SnowRenderer.h"

#include "fireplace/Renderers.h"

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

} // namespace

const GPU& SnowRenderer::gpu()
{
    if (!gpu_)
        gpu_ = &GPU::shared();
    return *gpu_;
}

void SnowRenderer::encode(OverlayParticles& particles, GpuRenderEncoder& enc, QSizeF sizePt, float time)
{
    lastCount_ = 0;
    const int bound = particles.vertexBound();
    if (bound <= 0)
        return;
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
        return;

    SnowVertexWriter writer(static_cast<SnowVertex*>(buffer->contents()), n);
    particles.writeVertices(writer);
    const std::size_t m = writer.count();
    if (m == 0)
        return;

    const SnowView view { float(sizePt.width()), float(sizePt.height()), time, 0.0f };
    enc.setPipelineState(context.snowDraw);
    enc.setVertexBuffer(buffer, 0, 0);
    enc.setVertexBytes(view, 1);
    enc.setFragmentBytes(view, 0);
    const GpuTexturePtr atlas = particles.atlas();
    enc.setFragmentTexture(atlas ? atlas : context.noiseTex, 0);
    enc.drawPrimitives(PrimitiveType::triangle, 0, int(m));
    lastCount_ = m;
}
