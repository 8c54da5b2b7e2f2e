/*
 * Builds the overlay's special pipelines for a GPU and hands out the same set on later calls. of()
 * looks the device up in a map and calls make() only for one it has not seen; make() cuts the
 * needed sections out of the shader text, compiles them as one library and builds six pipelines
 * from it. A failure anywhere leaves null in the map, so callers get a complete set or nothing.
 */
#include "overlay/OverlayPipelines.h"

#include "fireplace/Renderers.h"
#include "platform/Log.h"
#include "shaders/ShaderSource.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The named sections of the program's shader text, in their order there.
std::string sections(std::initializer_list<std::string_view> names)
{
    const std::string_view text = ShaderSource::text();
    constexpr std::string_view marker = "// section: ";
    std::string out;
    for (std::string_view name : names) {
        const std::string opening = std::string(marker) + std::string(name) + ".glsl\n";
        // One missing section empties the whole result, which make() treats like a failed compile.
        const std::size_t start = text.find(opening);
        if (start == std::string_view::npos)
            return {};
        // A section runs up to the next marker or, for the last one, to the end of the text.
        std::size_t end = text.find(marker, start + opening.size());
        if (end == std::string_view::npos)
            end = text.size();
        out.append(text.substr(start, end - start));
    }
    return out;
}

std::unique_ptr<OverlayPipelines> make(const GPU& gpu)
{
    if (!gpu.device)
        return nullptr;
    const std::string source = sections({ "shared", "noise", "snow", "frost" });
    QString error;
    const GpuLibraryPtr library = source.empty() ? nullptr : gpu.device->makeLibrary(source, &error);
    if (!library) {
        Log::error(QStringLiteral("Velmora: the overlay draws the slow way: ") + error);
        return nullptr;
    }
    auto made = std::make_unique<OverlayPipelines>();
    const auto pipeline = [&](GpuPipelinePtr& out, const char* vertex, const char* fragment, BlendMode blending) {
        GpuPipelineDescriptor descriptor;
        descriptor.vertexFunction = makeFunction(library, vertex);
        descriptor.fragmentFunction = makeFunction(library, fragment);
        descriptor.colorAttachments = { { PixelFormat::bgra8Unorm, blending } };
        out = gpu.device->makePipelineState(descriptor, &error);
        if (!out)
            Log::error(QStringLiteral("Velmora: the overlay draws the slow way: pipeline %1 failed: %2")
                           .arg(QLatin1String(fragment), error));
        return bool(out);
    };
    // The first failure ends the chain, and the pipelines already built go with `made`. Particles
    // blend over what the target holds; the frost layer replaces it within its rectangles.
    if (!pipeline(made->flakes, "snowVertex", "snowDrawFlakes", BlendMode::over)
        || !pipeline(made->caps, "snowVertex", "snowDrawCaps", BlendMode::over)
        || !pipeline(made->leaves, "snowVertex", "snowDrawLeaves", BlendMode::over)
        || !pipeline(made->fireflies, "snowVertex", "snowDrawFireflies", BlendMode::over)
        || !pipeline(made->frostIceRects, "overlayRectVertex", "frostDrawIce", BlendMode::none)
        || !pipeline(made->frostMistRects, "overlayRectVertex", "frostDrawMist", BlendMode::none))
        return nullptr;
    return made;
}

} // namespace

const OverlayPipelines* OverlayPipelines::of(const GPU& gpu)
{
    // Tried once per device (pipelines belong to it); a failure is not tried again. Kept
    // until the process ends, as the device and GPU::shared() are: released at exit they
    // would reach for a GL context that is gone.
    static auto* made = new std::map<const GpuDevice*, std::unique_ptr<OverlayPipelines>>;
    auto found = made->find(gpu.device);
    if (found == made->end())
        found = made->emplace(gpu.device, make(gpu)).first;
    // The map owns the set and erases nothing, so the pointer stays valid while the process runs.
    return found->second.get();
}
