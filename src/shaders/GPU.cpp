#include "shaders/GPU.h"

#include "platform/Log.h"
#include "platform/Memory.h"
#include "shaders/ShaderNoise.h"
#include "shaders/ShaderSource.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

using Formats = std::vector<GpuColorAttachmentFormat>;

struct PipelineRecipe {
    LazyPipeline GPU::*field;
    const char* vertex;
    const char* fragment;
    Formats formats;
    // The name in the failure message: the fragment function's, with three fixed names.
    const char* messageName;
    PipelineGroup group = PipelineGroup::room;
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
        { &GPU::lofiGlowOver, "lofiGlowVertex", "lofiGlowFrag", one(bgra, BlendMode::over), "lofiGlowFrag" },
        { &GPU::lofiGlowScreen, "lofiGlowVertex", "lofiGlowFrag", one(bgra, BlendMode::screen), "lofiGlowFrag" },
        { &GPU::lofiStripMasked, "lofiVertex", "lofiStripMaskedFrag", one(bgra, BlendMode::over), "lofiStripMaskedFrag" },
        { &GPU::lofiStripOver, "lofiVertex", "lofiStripOverFrag", one(bgra, BlendMode::over), "lofiStripOverFrag" },
        { &GPU::lofiLayers, "lofiVertex", "lofiLayersFrag", one(bgra), "lofiLayersFrag" },
        { &GPU::lofiLayersKept, "lofiVertex", "lofiLayersKeptFrag", one(bgra), "lofiLayersKeptFrag" },
        { &GPU::lofiLayersKeptOver, "lofiVertex", "lofiLayersKeptOverFrag", one(bgra), "lofiLayersKeptOverFrag" },
        { &GPU::lofiLayersKeptScreen, "lofiVertex", "lofiLayersKeptScreenFrag", one(bgra), "lofiLayersKeptScreenFrag" },
        { &GPU::lofiLayerOver, "lofiLayerQuadVertex", "lofiLayerOverFrag", one(bgra, BlendMode::over), "lofiLayerOverFrag" },
        { &GPU::lofiLayerScreen, "lofiLayerQuadVertex", "lofiLayerScreenFrag", one(bgra, BlendMode::screen), "lofiLayerScreenFrag" },
        { &GPU::lofiStripPlain, "lofiStripQuadVertex", "lofiStripPlainFrag", one(bgra), "lofiStripPlainFrag" },
        { &GPU::lofiBlobOver, "lofiVertex", "lofiBlobFrag", one(bgra, BlendMode::over), "lofiBlobFrag" },
        { &GPU::lofiBlobScreen, "lofiVertex", "lofiBlobFrag", one(bgra, BlendMode::screen), "lofiBlobFrag" },
        { &GPU::lofiRectMaskedOver, "lofiVertex", "lofiRectMaskedFrag", one(bgra, BlendMode::over), "lofiRectMaskedFrag" },
        { &GPU::lofiLineOver, "lofiVertex", "lofiLineFrag", one(bgra, BlendMode::over), "lofiLineFrag" },
        { &GPU::lofiLineMaskedOver, "lofiListVertex", "lofiLineMaskedFrag", one(bgra, BlendMode::over),
          "lofiLineMaskedFrag" },
        { &GPU::lofiRectMaskedScreen, "lofiVertex", "lofiRectMaskedFrag", one(bgra, BlendMode::screen),
          "lofiRectMaskedFrag" },
        { &GPU::lofiPrimOffList, "lofiListVertex", "lofiFrag", one(PixelFormat::rgba8Unorm, BlendMode::over), "lofiFrag" },
        { &GPU::lofiRectGlowOffList, "lofiListVertex", "lofiRectGlowFrag", one(PixelFormat::rgba8Unorm, BlendMode::over),
          "lofiRectGlowFrag" },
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
        { &GPU::roomPaneFrost, "rectVertex", "roomPaneFrostDraw", one(GPU::paneStillFormats[1]), "roomPaneFrostDraw" },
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


std::optional<PipelineGroup> groupOfField(LazyPipeline GPU::*field)
{
    // Whose surface draws with it: the fireplace window, the room (what its full tier draws,
    // and what both tiers draw), the room's cheaper passes, the overlay, the lofi scenes.
    // Every pipeline is listed: one left out would be linked by no surface before it draws.
    const struct {
        LazyPipeline GPU::*field;
        PipelineGroup group;
    } table[] = {
        { &GPU::roomBase, PipelineGroup::room },
        { &GPU::roomWindow, PipelineGroup::room },
        { &GPU::roomWindowOpen, PipelineGroup::room },
        { &GPU::roomWindowRain, PipelineGroup::room },
        { &GPU::roomFire, PipelineGroup::room },
        { &GPU::roomFireOpen, PipelineGroup::room },
        { &GPU::roomTop, PipelineGroup::room },
        { &GPU::paper, PipelineGroup::room },
        { &GPU::logNoiseBake, PipelineGroup::room },
        { &GPU::fireLayer, PipelineGroup::room },
        { &GPU::bgSnow, PipelineGroup::room },
        { &GPU::frostBake, PipelineGroup::overlay },
        { &GPU::mistBake, PipelineGroup::overlay },
        { &GPU::frostDraw, PipelineGroup::overlay },
        { &GPU::snowDraw, PipelineGroup::overlay },
        { &GPU::snowFlakes, PipelineGroup::overlay },
        { &GPU::snowCaps, PipelineGroup::overlay },
        { &GPU::snowLeaves, PipelineGroup::overlay },
        { &GPU::snowFireflies, PipelineGroup::overlay },
        { &GPU::frostIceRects, PipelineGroup::overlay },
        { &GPU::frostMistRects, PipelineGroup::overlay },
        { &GPU::frostFirelightRects, PipelineGroup::overlay },
        { &GPU::fireDraw, PipelineGroup::fireplace },
        { &GPU::fireplaceStillTerms, PipelineGroup::fireplace },
        { &GPU::fireplaceStillLayer, PipelineGroup::fireplace },
        { &GPU::fireplaceCoal, PipelineGroup::fireplace },
        { &GPU::fireplaceLog, PipelineGroup::fireplace },
        { &GPU::fireplaceSmoke, PipelineGroup::fireplace },
        { &GPU::fireplaceFlame, PipelineGroup::fireplace },
        { &GPU::fireplaceBloom, PipelineGroup::fireplace },
        { &GPU::fireplaceSnow, PipelineGroup::fireplace },
        { &GPU::fireplaceResolve, PipelineGroup::fireplace },
        { &GPU::fireplaceResolveGround, PipelineGroup::fireplace },
        { &GPU::fireplaceResolveSparks, PipelineGroup::fireplace },
        { &GPU::fireplaceResolveDrag, PipelineGroup::fireplace },
        { &GPU::lofiPrimOff, PipelineGroup::lofi },
        { &GPU::lofiPrimOver, PipelineGroup::lofi },
        { &GPU::lofiPrimScreen, PipelineGroup::lofi },
        { &GPU::lofiBase, PipelineGroup::lofi },
        { &GPU::lofiComposeOver, PipelineGroup::lofi },
        { &GPU::lofiComposeScreen, PipelineGroup::lofi },
        { &GPU::lofiStripOpaque, PipelineGroup::lofi },
        { &GPU::lofiGlowOver, PipelineGroup::lofi },
        { &GPU::lofiGlowScreen, PipelineGroup::lofi },
        { &GPU::lofiStripMasked, PipelineGroup::lofi },
        { &GPU::lofiStripOver, PipelineGroup::lofi },
        { &GPU::lofiLayers, PipelineGroup::lofi },
        { &GPU::lofiLayersKept, PipelineGroup::lofi },
        { &GPU::lofiLayersKeptOver, PipelineGroup::lofi },
        { &GPU::lofiLayersKeptScreen, PipelineGroup::lofi },
        { &GPU::lofiLayerOver, PipelineGroup::lofi },
        { &GPU::lofiLayerScreen, PipelineGroup::lofi },
        { &GPU::lofiStripPlain, PipelineGroup::lofi },
        { &GPU::lofiBlobOver, PipelineGroup::lofi },
        { &GPU::lofiBlobScreen, PipelineGroup::lofi },
        { &GPU::lofiRectMaskedOver, PipelineGroup::lofi },
        { &GPU::lofiRectMaskedScreen, PipelineGroup::lofi },
        { &GPU::lofiLineOver, PipelineGroup::lofi },
        { &GPU::lofiLineMaskedOver, PipelineGroup::lofi },
        { &GPU::lofiPrimOffList, PipelineGroup::lofi },
        { &GPU::lofiRectGlowOffList, PipelineGroup::lofi },
        { &GPU::roomBaseRect, PipelineGroup::roomKept },
        { &GPU::roomBaseLit, PipelineGroup::roomKept },
        { &GPU::roomBaseCold, PipelineGroup::roomKept },
        { &GPU::roomBaseLitExact, PipelineGroup::roomKept },
        { &GPU::roomPaneStill, PipelineGroup::roomKept },
        { &GPU::roomPaneFrost, PipelineGroup::roomKept },
        { &GPU::roomPaneSnow, PipelineGroup::roomKept },
        { &GPU::roomPaneRainStill, PipelineGroup::roomKept },
        { &GPU::roomPaneRain, PipelineGroup::roomKept },
        { &GPU::bgSnowList, PipelineGroup::roomKept },
        { &GPU::roomLogsLayer, PipelineGroup::roomKept },
        { &GPU::roomFireStill, PipelineGroup::roomKept },
        { &GPU::roomFireKept, PipelineGroup::roomKept },
        { &GPU::roomFireKeptNoSparks, PipelineGroup::roomKept },
        { &GPU::roomFireKeptNoBed, PipelineGroup::roomKept },
        { &GPU::roomFireKeptPlain, PipelineGroup::roomKept },
        { &GPU::fireLayerHaze, PipelineGroup::roomKept },
        { &GPU::fireLayerHazeSmoke, PipelineGroup::roomKept },
        { &GPU::fireLayerBodies, PipelineGroup::roomKept },
        { &GPU::fireLayerBodiesSmoke, PipelineGroup::roomKept },
        { &GPU::fireLayerSmokeOnly, PipelineGroup::roomKept },
        { &GPU::roomLightTerms, PipelineGroup::roomKept },
        { &GPU::roomLightTermsExact, PipelineGroup::roomKept },
    };
    for (const auto& row : table)
        if (row.field == field)
            return row.group;
    return std::nullopt;
}

// Every pipeline, in the order they are built; the noise lattice is made after the first
// `firstCount`.
const std::vector<PipelineRecipe>& allRecipes()
{
    static const std::vector<PipelineRecipe> recipes = [] {
        std::vector<PipelineRecipe> all;
        for (auto list : { firstPipelines, laterPipelines, roomVariantPipelines, fireplacePipelines, overlayPipelines,
                           roomLightPipelines })
            for (PipelineRecipe& recipe : list()) {
                const std::optional<PipelineGroup> group = groupOfField(recipe.field);
                if (!group)
                    qFatal("GPU: pipeline %s belongs to no group", recipe.messageName);
                recipe.group = *group;
                all.push_back(std::move(recipe));
            }
        return all;
    }();
    return recipes;
}

std::size_t firstCount()
{
    static const std::size_t count = firstPipelines().size();
    return count;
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

GPU::Made GPU::make(std::string_view source, Linking linking)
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

    // Compiled once; released when every pipeline exists.
    gpu->source_ = std::string(source);
    if (linking != Linking::libraryToo && !gpu->compileLibrary()) {
        made.error = gpu->failure_;
        return made;
    }
    const std::vector<PipelineRecipe>& recipes = allRecipes();
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        LazyPipeline& pipeline = (*gpu).*recipes[i].field;
        pipeline.owner_ = gpu.get();
        pipeline.recipe_ = int(i);
    }
    auto build = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            gpu->linkRecipe(int(i));
            if (!gpu->failure_.isEmpty()) {
                made.error = gpu->failure_;
                return false;
            }
        }
        return true;
    };
    const bool everything = linking == Linking::everything;
    if (everything && !build(0, firstCount()))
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

    if (everything && !build(firstCount(), recipes.size()))
        return made;
    made.gpu = std::move(gpu);
    return made;
}

bool GPU::compileLibrary() const
{
    QString error;
    library_ = device->makeLibrary(source_, &error);
    source_ = std::string();
    if (!library_) {
        failure_ = QStringLiteral("Shader compile error: ") + error;
        if (exitOnFailure_) {
            Log::error(failure_);   // standard error and the system log
            std::_Exit(EXIT_FAILURE);
        }
        return false;
    }
    return true;
}

void GPU::linkRecipe(int index) const
{
    const PipelineRecipe& recipe = allRecipes()[std::size_t(index)];
    const LazyPipeline& slot = this->*recipe.field;
    if (slot.pipeline_ || !failure_.isEmpty())
        return;
    if (!library_ && !source_.empty() && !compileLibrary())
        return;
    if (!library_)
        return;
    GpuPipelineDescriptor descriptor;
    descriptor.vertexFunction = makeFunction(library_, recipe.vertex);
    descriptor.fragmentFunction = makeFunction(library_, recipe.fragment);
    descriptor.colorAttachments = recipe.formats;
    QString error;
    slot.pipeline_ = device->makePipelineState(descriptor, &error);
    if (!slot.pipeline_) {
        failure_ = QStringLiteral("Pipeline %1 failed: %2").arg(QLatin1String(recipe.messageName), error);
        if (exitOnFailure_) {
            Log::error(failure_);   // standard error and the system log
            std::_Exit(EXIT_FAILURE);
        }
        return;
    }
    if (++linked_ == pipelineCount())
        library_.reset();   // nothing is left to link from it
}

QString GPU::link(PipelineGroup group) const
{
    const std::vector<PipelineRecipe>& recipes = allRecipes();
    bool any = false;
    for (std::size_t i = 0; i < recipes.size() && failure_.isEmpty(); ++i) {
        if (recipes[i].group != group)
            continue;
        const LazyPipeline& slot = this->*recipes[i].field;
        slot.wanted_ = true;
        if (!slot.pipeline_) {
            linkRecipe(int(i));
            any = true;
        }
    }
    return any ? linked() : failure_;
}

QString GPU::link(std::span<const LazyPipeline* const> pipelines) const
{
    bool any = false;
    for (const LazyPipeline* pipeline : pipelines)
        if (pipeline && pipeline->owner_ == this) {
            pipeline->wanted_ = true;
            if (!pipeline->pipeline_ && failure_.isEmpty()) {
                linkRecipe(pipeline->recipe_);
                any = true;
            }
        }
    return any ? linked() : failure_;
}

int GPU::releaseUnlisted(std::initializer_list<PipelineGroup> groups) const
{
    int released = 0;
    for (const PipelineRecipe& recipe : allRecipes()) {
        if (std::find(groups.begin(), groups.end(), recipe.group) == groups.end())
            continue;
        const LazyPipeline& slot = this->*recipe.field;
        // Without the library a pipeline let go could not be linked again.
        if (slot.pipeline_ && !slot.wanted_ && library_) {
            // Command buffers that drew with it hold it until they are done.
            slot.pipeline_.reset();
            --linked_;
            ++released;
        }
        slot.wanted_ = false;
    }
    return released;
}

std::vector<std::string> GPU::linkedPipelineNames() const
{
    std::vector<std::string> names;
    for (const PipelineRecipe& recipe : allRecipes())
        if ((this->*recipe.field).pipeline_)
            names.emplace_back(recipe.messageName);
    return names;
}

QString GPU::linked() const
{
    // The compiled stages are kept for the pipelines just linked only: a later link
    // compiles what it needs again (a few stages are shared) rather than every stage
    // staying in memory for the process's life.
    if (library_)
        library_->releaseShaders();
    // The compiler's code is not run again until the next link.
    Memory::releaseCompilerPagesSoon();
    return failure_;
}

bool GPU::isLinked(PipelineGroup group) const
{
    for (const PipelineRecipe& recipe : allRecipes())
        if (recipe.group == group && !(this->*recipe.field).isLinked())
            return false;
    return true;
}

int GPU::pipelineCount()
{
    return int(allRecipes().size());
}

const GpuPipelinePtr& LazyPipeline::get() const
{
    wanted_ = true;
    if (!pipeline_ && owner_) {
        // Not linked with its group: linked here, in whatever frame reads it first.
        owner_->linkRecipe(recipe_);
        if (pipeline_) {
            ++owner_->linkedOnRead_;
            Log::debug(QStringLiteral("GPU: %1 linked where first read")
                           .arg(QLatin1String(allRecipes()[std::size_t(recipe_)].messageName)));
        }
    }
    return pipeline_;
}

std::unique_ptr<GPU> GPU::makeOrExit(std::string_view source, Linking linking)
{
    Made made = make(source, linking);
    if (!made.gpu) {
        Log::error(made.error);   // standard error and the system log
        std::_Exit(EXIT_FAILURE);
    }
    made.gpu->exitOnFailure_ = true;
    return std::move(made.gpu);
}

const GPU& GPU::shared()
{
    // Made once, on first use; the thread-safe static lets a second thread that arrives
    // meanwhile wait for it. First use off the main thread stops in GpuDevice.
    static const GPU* const instance = makeOrExit(ShaderSource::text(), Linking::libraryToo).release();
    return *instance;
}
