#include "shaders/GPU.h"

#include "platform/Log.h"
#include "shaders/ShaderNoise.h"
#include "shaders/ShaderSource.h"

#include <cstdlib>

namespace {

using Formats = std::vector<GpuColorAttachmentFormat>;

struct PipelineRecipe {
    GpuPipelinePtr GPU::*field;
    const char* vertex;
    const char* fragment;
    Formats formats;
    // The name in the failure message: the fragment function's, with three fixed names.
    const char* messageName;
};

Formats one(PixelFormat format, BlendMode blending = BlendMode::none) { return { { format, blending } }; }

// Built in this order; the noise lattice is made between the two lists.
std::vector<PipelineRecipe> firstPipelines()
{
    const auto bgra = PixelFormat::bgra8Unorm;
    Formats fireLayerTargets;
    for (PixelFormat format : GPU::fireLayerFormats)
        fireLayerTargets.push_back({ format, BlendMode::none });
    return {
        { &GPU::frostBake, "fullscreenVertex", "frostBake", one(PixelFormat::rgba16Float), "frostBake" },
        { &GPU::mistBake, "fullscreenVertex", "mistBake", one(PixelFormat::rgba8Unorm), "mistBake" },
        { &GPU::frostDraw, "fullscreenVertex", "frostDraw", one(bgra), "frostDraw" },
        { &GPU::fireDraw, "fullscreenVertex", "fireDraw", one(bgra), "fireDraw" },
        { &GPU::roomBase, "fullscreenVertex", "roomBaseDraw", one(bgra), "roomBaseDraw" },
        { &GPU::roomWindow, "rectVertex", "roomWindowDraw", one(bgra), "roomWindowDraw" },
        { &GPU::roomWindowOpen, "rectVertex", "roomWindowOpenDraw", one(bgra), "roomWindowOpenDraw" },
        { &GPU::roomWindowRain, "rectVertex", "roomWindowRainDraw", one(bgra), "roomWindowRainDraw" },
        { &GPU::roomFire, "rectVertex", "roomFireDraw", one(bgra), "roomFireDraw" },
        { &GPU::roomFireOpen, "rectVertex", "roomFireOpenDraw", one(bgra), "roomFireOpenDraw" },
        { &GPU::roomTop, "rectVertex", "roomTopDraw", one(bgra, BlendMode::over), "roomTopDraw" },
        { &GPU::paper, "paperVertex", "paperDraw", one(bgra, BlendMode::over), "paperDraw" },
        { &GPU::logNoiseBake, "fullscreenVertex", "logNoiseBake", one(PixelFormat::rgba16Float), "logNoiseBake" },
        { &GPU::fireLayer, "fullscreenVertex", "fireLayer", fireLayerTargets, "fireLayer" },
        { &GPU::bgSnow, "bgSnowVertex", "bgSnowFrag", one(PixelFormat::r8Unorm, BlendMode::add), "bgSnow" },
    };
}

std::vector<PipelineRecipe> laterPipelines()
{
    const auto bgra = PixelFormat::bgra8Unorm;
    return {
        { &GPU::snowDraw, "snowVertex", "snowDraw", one(bgra, BlendMode::over), "snowDraw" },
        { &GPU::lofiPrimOff, "lofiVertex", "lofiFrag", one(PixelFormat::rgba8Unorm, BlendMode::over), "lofiFrag" },
        { &GPU::lofiPrimOver, "lofiVertex", "lofiFrag", one(bgra, BlendMode::over), "lofiFrag" },
        { &GPU::lofiPrimScreen, "lofiVertex", "lofiFrag", one(bgra, BlendMode::screen), "lofiFrag" },
        { &GPU::lofiBase, "lofiPlacedVertex", "lofiBaseFrag", one(bgra), "lofiBaseFrag" },
        { &GPU::lofiComposeOver, "rectVertex", "lofiComposeFrag", one(bgra, BlendMode::over), "lofiComposeFrag" },
        { &GPU::lofiComposeScreen, "rectVertex", "lofiComposeFrag", one(bgra, BlendMode::screen), "lofiComposeFrag" },
        { &GPU::lofiStripOpaque, "lofiVertex", "lofiStripFrag", one(bgra), "lofiStripFrag" },
        { &GPU::lofiGlowOver, "lofiVertex", "lofiGlowFrag", one(bgra, BlendMode::over), "lofiGlowFrag" },
        { &GPU::lofiGlowScreen, "lofiVertex", "lofiGlowFrag", one(bgra, BlendMode::screen), "lofiGlowFrag" },
    };
}

// The room's cheaper passes (see GPU.h), after everything above.
std::vector<PipelineRecipe> roomVariantPipelines()
{
    const auto bgra = PixelFormat::bgra8Unorm;
    Formats fireLayerTargets;
    for (PixelFormat format : GPU::fireLayerFormats)
        fireLayerTargets.push_back({ format, BlendMode::none });
    Formats paneStill;
    for (PixelFormat format : GPU::paneStillFormats)
        paneStill.push_back({ format, BlendMode::none });
    Formats fireStill;
    for (PixelFormat format : GPU::fireStillFormats)
        fireStill.push_back({ format, BlendMode::none });
    return {
        { &GPU::roomBaseRect, "rectVertex", "roomBaseDraw", one(bgra), "roomBaseDraw" },
        { &GPU::roomBaseLit, "rectVertex", "roomBaseLitDraw", one(bgra), "roomBaseLitDraw" },
        { &GPU::roomBaseCold, "rectVertex", "roomBaseColdDraw", one(bgra), "roomBaseColdDraw" },
        { &GPU::roomBaseLitExact, "rectVertex", "roomBaseLitExactDraw", one(bgra), "roomBaseLitExactDraw" },
        { &GPU::roomPaneStill, "rectVertex", "roomPaneStillDraw", paneStill, "roomPaneStillDraw" },
        { &GPU::roomPaneSnow, "rectVertex", "roomPaneSnowDraw", one(bgra), "roomPaneSnowDraw" },
        { &GPU::roomPaneRainStill, "rectVertex", "roomPaneRainStillDraw", paneStill, "roomPaneRainStillDraw" },
        { &GPU::roomPaneRain, "rectVertex", "roomPaneRainDraw", one(bgra), "roomPaneRainDraw" },
        { &GPU::bgSnowList, "bgSnowListVertex", "bgSnowFrag", one(PixelFormat::r8Unorm, BlendMode::add), "bgSnowList" },
        { &GPU::roomLogsLayer, "rectVertex", "roomLogsLayerDraw", one(GPU::logsLayerFormat), "roomLogsLayerDraw" },
        { &GPU::roomFireStill, "rectVertex", "roomFireStillDraw", fireStill, "roomFireStillDraw" },
        { &GPU::roomFireKept, "rectVertex", "roomFireKeptDraw", one(bgra), "roomFireKeptDraw" },
        { &GPU::roomFireKeptNoSparks, "rectVertex", "roomFireKeptNoSparksDraw", one(bgra), "roomFireKeptNoSparksDraw" },
        { &GPU::roomFireKeptNoBed, "rectVertex", "roomFireKeptNoBedDraw", one(bgra), "roomFireKeptNoBedDraw" },
        { &GPU::roomFireKeptPlain, "rectVertex", "roomFireKeptPlainDraw", one(bgra), "roomFireKeptPlainDraw" },
        { &GPU::fireLayerHaze, "rectVertex", "fireLayerHaze", fireLayerTargets, "fireLayerHaze" },
        { &GPU::fireLayerHazeSmoke, "rectVertex", "fireLayerHazeSmoke", fireLayerTargets, "fireLayerHazeSmoke" },
        { &GPU::fireLayerBodies, "rectVertex", "fireLayerBodies", fireLayerTargets, "fireLayerBodies" },
        { &GPU::fireLayerBodiesSmoke, "rectVertex", "fireLayerBodiesSmoke", fireLayerTargets, "fireLayerBodiesSmoke" },
        { &GPU::fireLayerSmokeOnly, "rectVertex", "fireLayerSmokeOnly", fireLayerTargets, "fireLayerSmokeOnly" },
    };
}

// The fireplace picture in layers; made after the others, in this order. All but the
// first draw into the picture and the window's pixels together (fireplace.glsl): a layer
// clears the pixels under it, which the last pass writes after the layers; the last pass
// adds nothing to the picture.
std::vector<PipelineRecipe> fireplacePipelines()
{
    const auto half = PixelFormat::rgba16Float;
    const auto bgra = PixelFormat::bgra8Unorm;
    const Formats terms(4, GpuColorAttachmentFormat { half, BlendMode::none });
    const auto layer = [&](BlendMode blending) { return Formats { { half, blending }, { bgra, BlendMode::none } }; };
    const Formats resolve { { half, BlendMode::add }, { bgra, BlendMode::none } };
    return {
        { &GPU::fireplaceStillTerms, "fullscreenVertex", "fireplaceStillTerms", terms, "fireplaceStillTerms" },
        { &GPU::fireplaceStillLayer, "rectVertex", "fireplaceStillLayerPass", layer(BlendMode::over), "fireplaceStillLayer" },
        { &GPU::fireplaceCoal, "rectVertex", "fireplaceCoalPass", layer(BlendMode::over), "fireplaceCoal" },
        { &GPU::fireplaceLog, "rectVertex", "fireplaceLogPass", layer(BlendMode::over), "fireplaceLog" },
        { &GPU::fireplaceSmoke, "rectVertex", "fireplaceSmokePass", layer(BlendMode::over), "fireplaceSmoke" },
        { &GPU::fireplaceFlame, "rectVertex", "fireplaceFlamePass", layer(BlendMode::over), "fireplaceFlame" },
        { &GPU::fireplaceBloom, "rectVertex", "fireplaceBloomPass", layer(BlendMode::add), "fireplaceBloom" },
        { &GPU::fireplaceSnow, "rectVertex", "fireplaceSnowPass", layer(BlendMode::over), "fireplaceSnow" },
        { &GPU::fireplaceResolve, "rectVertex", "fireplaceResolvePass", resolve, "fireplaceResolve" },
        { &GPU::fireplaceResolveGround, "rectVertex", "fireplaceResolveGroundPass", resolve, "fireplaceResolveGround" },
        { &GPU::fireplaceResolveSparks, "rectVertex", "fireplaceResolveSparksPass", resolve, "fireplaceResolveSparks" },
        { &GPU::fireplaceResolveDrag, "rectVertex", "fireplaceResolveDragPass", resolve, "fireplaceResolveDrag" },
    };
}

// The overlay's cheap paths (see GPU.h), built last.
std::vector<PipelineRecipe> overlayPipelines()
{
    const auto bgra = PixelFormat::bgra8Unorm;
    return {
        { &GPU::snowFlakes, "snowVertex", "snowDrawFlakes", one(bgra, BlendMode::over), "snowDrawFlakes" },
        { &GPU::snowCaps, "snowVertex", "snowDrawCaps", one(bgra, BlendMode::over), "snowDrawCaps" },
        { &GPU::snowLeaves, "snowVertex", "snowDrawLeaves", one(bgra, BlendMode::over), "snowDrawLeaves" },
        { &GPU::snowFireflies, "snowVertex", "snowDrawFireflies", one(bgra, BlendMode::over), "snowDrawFireflies" },
        { &GPU::frostIceRects, "overlayRectVertex", "frostDrawIce", one(bgra), "frostDrawIce" },
        { &GPU::frostMistRects, "overlayRectVertex", "frostDrawMist", one(bgra), "frostDrawMist" },
        { &GPU::frostFirelightRects, "overlayRectVertex", "frostDrawFirelight", one(bgra), "frostDrawFirelight" },
    };
}

// The room's light terms, built after everything else.
std::vector<PipelineRecipe> roomLightPipelines()
{
    Formats terms;
    for (PixelFormat format : GPU::lightTermsFormats)
        terms.push_back({ format, BlendMode::none });
    return {
        { &GPU::roomLightTerms, "rectVertex", "roomLightTermsDraw", terms, "roomLightTermsDraw" },
        { &GPU::roomLightTermsExact, "rectVertex", "roomLightTermsExactDraw", terms, "roomLightTermsExactDraw" },
    };
}

} // namespace

std::vector<std::uint8_t> GPU::noiseLattice()
{
    std::vector<std::uint8_t> bytes(256 * 256);
    for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < 256; ++x) {
            const std::uint32_t h = ShaderNoise::hashu((x * 1597334677u) ^ ShaderNoise::hashu(y + 0x9e3779b9u));
            const float scaled = static_cast<float>(h) * 0x1p-32f * 255.0f;   // single precision throughout
            bytes[y * 256 + x] = static_cast<std::uint8_t>(scaled);
        }
    }
    return bytes;
}

GPU::Made GPU::make(std::string_view source)
{
    Made made;
    GpuDevice* device = GpuDevice::systemDefault();
    GpuCommandQueuePtr queue = device ? device->makeCommandQueue() : nullptr;
    if (!queue) {
        made.error = QStringLiteral("Metal is not available on this Mac");
        return made;
    }
    auto gpu = std::unique_ptr<GPU>(new GPU);
    gpu->device = device;
    gpu->queue = std::move(queue);

    QString error;
    // Compiled once; released when the pipelines exist.
    const GpuLibraryPtr library = device->makeLibrary(source, &error);
    if (!library) {
        made.error = QStringLiteral("Shader compile error: ") + error;
        return made;
    }
    auto build = [&](const std::vector<PipelineRecipe>& recipes) {
        for (const auto& recipe : recipes) {
            GpuPipelineDescriptor descriptor;
            descriptor.vertexFunction = makeFunction(library, recipe.vertex);
            descriptor.fragmentFunction = makeFunction(library, recipe.fragment);
            descriptor.colorAttachments = recipe.formats;
            GpuPipelinePtr pipeline = device->makePipelineState(descriptor, &error);
            if (!pipeline) {
                made.error = QStringLiteral("Pipeline %1 failed: %2").arg(QLatin1String(recipe.messageName), error);
                return false;
            }
            (*gpu).*recipe.field = std::move(pipeline);
        }
        return true;
    };
    if (!build(firstPipelines()))
        return made;

    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::r8Unorm, 256, 256);
    descriptor.usage = textureUsageShaderRead;
    descriptor.storageMode = StorageMode::managedStorage;
    gpu->noiseTex = device->makeTexture(descriptor);
    if (!gpu->noiseTex) {
        made.error = QStringLiteral("Metal is not available on this Mac");
        return made;
    }
    const std::vector<std::uint8_t> lattice = noiseLattice();
    gpu->noiseTex->replace({ 0, 0, 256, 256 }, 0, lattice.data(), 256);

    if (!build(laterPipelines()) || !build(roomVariantPipelines()) || !build(fireplacePipelines())
        || !build(overlayPipelines()) || !build(roomLightPipelines()))
        return made;
    made.gpu = std::move(gpu);
    return made;
}

std::unique_ptr<GPU> GPU::makeOrExit(std::string_view source)
{
    Made made = make(source);
    if (!made.gpu) {
        Log::error(made.error);   // standard error and the system log
        std::_Exit(EXIT_FAILURE);
    }
    return std::move(made.gpu);
}

const GPU& GPU::shared()
{
    // Made once, on first use; the thread-safe static lets a second thread that arrives
    // meanwhile wait for it. First use off the main thread stops in GpuDevice.
    static const GPU* const instance = makeOrExit(ShaderSource::text()).release();
    return *instance;
}
