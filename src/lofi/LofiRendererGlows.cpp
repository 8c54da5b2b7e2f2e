// The glows that close a painted scene's frame, screened over it on the processor.
#include "lofi/LofiRenderer.h"

#include "lofi/LofiScreenGlows.h"

struct LofiRenderer::ProcessorGlows {
    std::vector<LofiPrim> glows;
    std::vector<LofiScreenGlows::Group> groups;
    std::vector<std::uint32_t> pixels;   // each group's rectangle read back, one after another
};

bool LofiRenderer::screenGlowsOnProcessor(const GpuCommandBufferPtr& commands, const Prepared& frame,
                                          const GpuTexturePtr& to)
{
    const std::size_t end = frame.nN + frame.nA;
    if (frame.nGlows == 0 || frame.nGlows > frame.nA || end > all_.size() || !to
        || to->pixelFormat() != PixelFormat::bgra8Unorm || to->width() != frame.target.width()
        || to->height() != frame.target.height())
        return false;
    const LofiU u = primUniforms(frame);
    const LofiScreenGlows::Place place { frame.target, u.origin.x, u.origin.y };
    // One no buffer holds (its pixels are read back when the buffer is committed, and the
    // buffer lets go of its work once the GPU has finished it); a new one while all are held.
    std::shared_ptr<ProcessorGlows> slot;
    for (const auto& held : glowWork_)
        if (held.use_count() == 1) {
            slot = held;
            break;
        }
    if (!slot) {
        slot = std::make_shared<ProcessorGlows>();
        if (glowWork_.size() < std::size_t(maxFramesInFlight) + 1)
            glowWork_.push_back(slot);
    }
    ProcessorGlows& work = *slot;
    work.glows.assign(all_.begin() + std::ptrdiff_t(end - frame.nGlows), all_.begin() + std::ptrdiff_t(end));
    work.groups = LofiScreenGlows::groups(work.glows.data(), work.glows.size(), place);
    if (work.groups.empty()) {
        glowsComposed_ = frame.nGlows;   // none changes a pixel
        return true;
    }
    std::vector<GpuRegion> regions;
    std::size_t pixels = 0;
    for (const auto& g : work.groups)
        for (const QRect& b : g.bands) {
            regions.push_back({ b.x(), b.y(), b.width(), b.height() });
            pixels += std::size_t(b.width()) * std::size_t(b.height());
        }
    if (work.pixels.size() < pixels)
        work.pixels.resize(pixels);
    if (!commands->readTexture(to, std::move(regions), reinterpret_cast<std::uint8_t*>(work.pixels.data())))
        return false;
    const bool recorded = commands->process([shared = std::move(slot), to, place] {
        ProcessorGlows& w = *shared;
        std::uint32_t* at = w.pixels.data();
        for (const auto& g : w.groups)
            for (const QRect& b : g.bands) {
                const std::size_t stride = std::size_t(b.width());
                // Only this group's glows reach its bands.
                for (std::size_t i : g.glows)
                    LofiScreenGlows::compose(&w.glows[i], 1, place, b, at, stride);
                to->replace({ b.x(), b.y(), b.width(), b.height() }, 0, at, stride * 4);
                at += stride * std::size_t(b.height());
            }
    });
    if (recorded)
        glowsComposed_ = frame.nGlows;
    return recorded;
}
