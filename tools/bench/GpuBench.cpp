// What the program's GPU context costs at start: the device, then the one library and every
// pipeline. Run in a fresh process, as the program pays it.
#include "Bench.h"

#include "shaders/GPU.h"
#include "shaders/ShaderSource.h"

#include <string>

namespace {

// The named sections of the program's shader text, in their order there.
std::string sections(std::initializer_list<std::string_view> names)
{
    const std::string_view text = ShaderSource::text();
    constexpr std::string_view marker = "// section: ";
    std::string out;
    for (std::string_view name : names) {
        const std::string opening = std::string(marker) + std::string(name) + ".glsl\n";
        const std::size_t start = text.find(opening);
        if (start == std::string_view::npos)
            return {};
        std::size_t end = text.find(marker, start + opening.size());
        if (end == std::string_view::npos)
            end = text.size();
        out.append(text.substr(start, end - start));
    }
    return out;
}

} // namespace

BENCH_FRESH_CASE(gpuStart, "the GPU context at start: the device, then the library and every pipeline")
{
    bench::Meter meter;
    QString why;
    GpuDevice* device = GpuDevice::systemDefault(&why);
    bench::require(device, QStringLiteral("no GPU device: ") + why);
    const double deviceWall = meter.wallMs(), deviceCpu = meter.cpuMs();
    meter.restart();
    const int before = device->pipelinesAsked();
    GPU::Made made = GPU::make(ShaderSource::text());
    const double wall = meter.wallMs(), cpu = meter.cpuMs();
    bench::require(bool(made.gpu), made.error);
    bench::print("device %.1f ms wall (%.1f ms of CPU); library and all %d pipelines %.1f ms wall (%.1f ms of CPU); "
                 "total %.1f ms wall",
                 deviceWall, deviceCpu, device->pipelinesAsked() - before, wall, cpu, deviceWall + wall);
    made.gpu.reset();

    // For comparison, what the overlay's particle and frost pipelines cost when they were
    // made apart, at its first frame: a library of the overlay's sections and six pipelines.
    meter.restart();
    QString error;
    const GpuLibraryPtr library = device->makeLibrary(sections({ "shared", "noise", "snow", "frost" }), &error);
    bench::require(bool(library), error);
    const struct {
        const char* vertex;
        const char* fragment;
        BlendMode blending;
    } apart[] = { { "snowVertex", "snowDrawFlakes", BlendMode::over }, { "snowVertex", "snowDrawCaps", BlendMode::over },
                  { "snowVertex", "snowDrawLeaves", BlendMode::over }, { "snowVertex", "snowDrawFireflies", BlendMode::over },
                  { "overlayRectVertex", "frostDrawIce", BlendMode::none }, { "overlayRectVertex", "frostDrawMist", BlendMode::none } };
    for (const auto& p : apart) {
        GpuPipelineDescriptor descriptor;
        descriptor.vertexFunction = makeFunction(library, p.vertex);
        descriptor.fragmentFunction = makeFunction(library, p.fragment);
        descriptor.colorAttachments = { { PixelFormat::bgra8Unorm, p.blending } };
        bench::require(bool(device->makePipelineState(descriptor, &error)), error);
    }
    bench::print("the overlay's six made apart (their own library of four sections): %.1f ms wall (%.1f ms of CPU)",
                 meter.wallMs(), meter.cpuMs());
    bench::print("on %s", qPrintable(device->rendererName()));
}

// The program's own context: the library and the lattice at start, then each group of
// pipelines as its surface is about to show. Mesa keeps what it compiled in its shader cache
// (XDG_CACHE_HOME): run alone, with an empty one, for a new user's figures.
BENCH_FRESH_CASE(gpuGroups, "the GPU context linking when needed: the library, then each surface's pipelines")
{
    bench::Meter meter;
    QString why;
    GpuDevice* device = GpuDevice::systemDefault(&why);
    bench::require(device, QStringLiteral("no GPU device: ") + why);
    meter.restart();
    GPU::Made lazy = GPU::make(ShaderSource::text(), GPU::Linking::whenNeeded);
    bench::require(bool(lazy.gpu), lazy.error);
    bench::print("library and lattice, nothing linked: %.1f ms wall (%.1f ms of CPU)", meter.wallMs(), meter.cpuMs());
    const struct {
        PipelineGroup group;
        const char* name;
    } groups[] = { { PipelineGroup::lofi, "the lofi scene" }, { PipelineGroup::room, "the room" },
                   { PipelineGroup::roomKept, "the room's kept-frame passes" }, { PipelineGroup::overlay, "the overlay" },
                   { PipelineGroup::fireplace, "the fireplace window" } };
    for (const auto& g : groups) {
        const int linked = lazy.gpu->pipelinesLinked();
        meter.restart();
        const QString error = lazy.gpu->link(g.group);
        bench::require(error.isEmpty(), error);
        bench::print("  then %s: %d pipelines, %.1f ms wall (%.1f ms of CPU)", g.name,
                     lazy.gpu->pipelinesLinked() - linked, meter.wallMs(), meter.cpuMs());
    }
    lazy.gpu.reset();
    bench::print("on %s", qPrintable(device->rendererName()));
}
