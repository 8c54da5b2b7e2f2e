#include "shaders/GPU.h"
#include "shaders/ShaderSource.h"

#include "NoiseReference.h"
#include "platform/gpu/GpuTestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <thread>

namespace {

std::string source() { return std::string(ShaderSource::text()); }

// The source with one function's definition renamed away.
std::string without(const std::string& returnType, const std::string& function)
{
    std::string text = source();
    const std::string definition = returnType + " " + function + "(";
    const auto at = text.find(definition);
    EXPECT_NE(at, std::string::npos) << definition;
    if (at != std::string::npos)
        text.replace(at, definition.size(), returnType + " " + function + "Gone(");
    return text;
}

} // namespace

// Every pipeline with its functions, targets and blending, in the order they are built.
TEST(GPU, BuildsAllTwentyTwoPipelines)
{
    GPU::Made made = GPU::make(ShaderSource::text());
    ASSERT_TRUE(made.gpu) << made.error.toStdString();
    const GPU& gpu = *made.gpu;
    const auto bgra = PixelFormat::bgra8Unorm;
    struct Row {
        const GpuPipelinePtr& pipeline;
        const char* vertex;
        const char* fragment;
        PixelFormat format;
        BlendMode blending;
    };
    const Row rows[] = {
        { gpu.frostBake, "fullscreenVertex", "frostBake", PixelFormat::rgba16Float, BlendMode::none },
        { gpu.mistBake, "fullscreenVertex", "mistBake", PixelFormat::rgba8Unorm, BlendMode::none },
        { gpu.frostDraw, "fullscreenVertex", "frostDraw", bgra, BlendMode::none },
        { gpu.fireDraw, "fullscreenVertex", "fireDraw", bgra, BlendMode::none },
        { gpu.roomBase, "fullscreenVertex", "roomBaseDraw", bgra, BlendMode::none },
        { gpu.roomWindow, "rectVertex", "roomWindowDraw", bgra, BlendMode::none },
        { gpu.roomWindowOpen, "rectVertex", "roomWindowOpenDraw", bgra, BlendMode::none },
        { gpu.roomWindowRain, "rectVertex", "roomWindowRainDraw", bgra, BlendMode::none },
        { gpu.roomFire, "rectVertex", "roomFireDraw", bgra, BlendMode::none },
        { gpu.roomFireOpen, "rectVertex", "roomFireOpenDraw", bgra, BlendMode::none },
        { gpu.roomTop, "rectVertex", "roomTopDraw", bgra, BlendMode::over },
        { gpu.paper, "paperVertex", "paperDraw", bgra, BlendMode::over },
        { gpu.logNoiseBake, "fullscreenVertex", "logNoiseBake", PixelFormat::rgba16Float, BlendMode::none },
        { gpu.fireLayer, "fullscreenVertex", "fireLayer", PixelFormat::rgba16Float, BlendMode::none },
        { gpu.bgSnow, "bgSnowVertex", "bgSnowFrag", PixelFormat::r8Unorm, BlendMode::add },
        { gpu.snowDraw, "snowVertex", "snowDraw", bgra, BlendMode::over },
        { gpu.lofiPrimOff, "lofiVertex", "lofiFrag", PixelFormat::rgba8Unorm, BlendMode::over },
        { gpu.lofiPrimOver, "lofiVertex", "lofiFrag", bgra, BlendMode::over },
        { gpu.lofiPrimScreen, "lofiVertex", "lofiFrag", bgra, BlendMode::screen },
        { gpu.lofiBase, "lofiPlacedVertex", "lofiBaseFrag", bgra, BlendMode::none },
        { gpu.lofiComposeOver, "rectVertex", "lofiComposeFrag", bgra, BlendMode::over },
        { gpu.lofiComposeScreen, "rectVertex", "lofiComposeFrag", bgra, BlendMode::screen },
        { gpu.lofiStripOpaque, "lofiVertex", "lofiStripFrag", bgra, BlendMode::none },
        { gpu.lofiGlowOver, "lofiGlowVertex", "lofiGlowFrag", bgra, BlendMode::over },
        { gpu.lofiGlowScreen, "lofiGlowVertex", "lofiGlowFrag", bgra, BlendMode::screen },
        { gpu.lofiStripMasked, "lofiVertex", "lofiStripMaskedFrag", bgra, BlendMode::over },
        { gpu.lofiStripOver, "lofiVertex", "lofiStripOverFrag", bgra, BlendMode::over },
        { gpu.lofiLayers, "lofiVertex", "lofiLayersFrag", bgra, BlendMode::none },
        { gpu.lofiLayersKept, "lofiVertex", "lofiLayersKeptFrag", bgra, BlendMode::none },
        { gpu.lofiLayersKeptOver, "lofiVertex", "lofiLayersKeptOverFrag", bgra, BlendMode::none },
        { gpu.lofiLayersKeptScreen, "lofiVertex", "lofiLayersKeptScreenFrag", bgra, BlendMode::none },
        { gpu.lofiLayerOver, "lofiLayerQuadVertex", "lofiLayerOverFrag", bgra, BlendMode::over },
        { gpu.lofiLayerScreen, "lofiLayerQuadVertex", "lofiLayerScreenFrag", bgra, BlendMode::screen },
        { gpu.lofiStripPlain, "lofiStripQuadVertex", "lofiStripPlainFrag", bgra, BlendMode::none },
        { gpu.lofiBlobOver, "lofiVertex", "lofiBlobFrag", bgra, BlendMode::over },
        { gpu.lofiBlobScreen, "lofiVertex", "lofiBlobFrag", bgra, BlendMode::screen },
        { gpu.lofiRectMaskedOver, "lofiVertex", "lofiRectMaskedFrag", bgra, BlendMode::over },
        { gpu.lofiRectMaskedScreen, "lofiVertex", "lofiRectMaskedFrag", bgra, BlendMode::screen },
        { gpu.lofiLineOver, "lofiVertex", "lofiLineFrag", bgra, BlendMode::over },
        { gpu.lofiPrimOffList, "lofiListVertex", "lofiFrag", PixelFormat::rgba8Unorm, BlendMode::over },
        { gpu.lofiRectGlowOffList, "lofiListVertex", "lofiRectGlowFrag", PixelFormat::rgba8Unorm, BlendMode::over },
    };
    static_assert(std::size(rows) == 41);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fragment);
        ASSERT_TRUE(row.pipeline);
        EXPECT_EQ(row.pipeline->vertexFunctionName(), row.vertex);
        EXPECT_EQ(row.pipeline->fragmentFunctionName(), row.fragment);
        EXPECT_EQ(row.pipeline->colorAttachments()[0].pixelFormat, row.format);
        EXPECT_EQ(row.pipeline->colorAttachments()[0].blending, row.blending);
    }
    const auto& layer = gpu.fireLayer->colorAttachments();
    ASSERT_EQ(layer.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(layer[i].pixelFormat, GPU::fireLayerFormats[i]);
    EXPECT_EQ(GPU::fireLayerFormats[0], PixelFormat::rgba16Float);
    EXPECT_EQ(GPU::fireLayerFormats[1], PixelFormat::rgba8Unorm);
    EXPECT_TRUE(gpu.queue);
    EXPECT_EQ(gpu.device, GpuDevice::systemDefault());
}

// The overlay's cheap paths are made with the rest: the particle looks of one family of
// kinds each and the frost over rectangles, all on bgra8Unorm.
TEST(GPU, BuildsTheOverlaysOwnPipelinesWithTheRest)
{
    GPU::Made made = GPU::make(ShaderSource::text());
    ASSERT_TRUE(made.gpu) << made.error.toStdString();
    const GPU& gpu = *made.gpu;
    struct Row {
        const GpuPipelinePtr& pipeline;
        const char* vertex;
        const char* fragment;
        BlendMode blending;
    };
    const Row rows[] = {
        { gpu.snowFlakes, "snowVertex", "snowDrawFlakes", BlendMode::over },
        { gpu.snowCaps, "snowVertex", "snowDrawCaps", BlendMode::over },
        { gpu.snowLeaves, "snowVertex", "snowDrawLeaves", BlendMode::over },
        { gpu.snowFireflies, "snowVertex", "snowDrawFireflies", BlendMode::over },
        { gpu.frostIceRects, "overlayRectVertex", "frostDrawIce", BlendMode::none },
        { gpu.frostMistRects, "overlayRectVertex", "frostDrawMist", BlendMode::none },
        { gpu.frostFirelightRects, "overlayRectVertex", "frostDrawFirelight", BlendMode::none },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fragment);
        ASSERT_TRUE(row.pipeline);
        EXPECT_EQ(row.pipeline->vertexFunctionName(), row.vertex);
        EXPECT_EQ(row.pipeline->fragmentFunctionName(), row.fragment);
        ASSERT_EQ(row.pipeline->colorAttachments().size(), 1u);
        EXPECT_EQ(row.pipeline->colorAttachments()[0].pixelFormat, PixelFormat::bgra8Unorm);
        EXPECT_EQ(row.pipeline->colorAttachments()[0].blending, row.blending);
    }
}

// The lattice texture holds, byte for byte, the hash worked out on the CPU.
TEST(GPU, NoiseLatticeMatchesTheCpuHashByteForByte)
{
    GPU::Made made = GPU::make(ShaderSource::text());
    ASSERT_TRUE(made.gpu) << made.error.toStdString();
    const GpuTexturePtr& noise = made.gpu->noiseTex;
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->pixelFormat(), PixelFormat::r8Unorm);
    EXPECT_EQ(noise->width(), 256);
    EXPECT_EQ(noise->height(), 256);
    EXPECT_EQ(noise->mipmapLevelCount(), 1);
    EXPECT_EQ(noise->storageMode(), StorageMode::managedStorage);

    std::vector<std::uint8_t> read(256 * 256);
    noise->getBytes(read.data(), 256, { 0, 0, 256, 256 });
    const std::vector<std::uint8_t> expected = noiseref::lattice();
    EXPECT_EQ(read, expected);
    EXPECT_EQ(GPU::noiseLattice(), expected);

    EXPECT_EQ(read[0], std::uint8_t(noiseref::hash2i(0, 0) * 255.0f));
    EXPECT_NE(read[1], read[256]);   // (1, 0) along the row, (0, 1) down the column
    EXPECT_EQ(read[1], std::uint8_t(noiseref::hash2i(1, 0) * 255.0f));
    EXPECT_EQ(read[256], std::uint8_t(noiseref::hash2i(0, 1) * 255.0f));
}

TEST(GPU, SharedIsOneContextMadeOnce)
{
    const GPU& a = GPU::shared();
    const GPU& b = GPU::shared();
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.lofiComposeScreen);
    EXPECT_TRUE(a.noiseTex);
}

// A source missing a function stops at that pipeline with its message; a source that
// does not compile stops before any pipeline.
TEST(GPU, FailuresGiveTheProgramsMessages)
{
    struct Case {
        std::string source;
        const char* message;
    };
    const Case cases[] = {
        { without("vec4", "roomTopDraw"), "Pipeline roomTopDraw failed: " },
        { without("void", "fireLayer"), "Pipeline fireLayer failed: " },
        { without("vec4", "bgSnowFrag"), "Pipeline bgSnow failed: " },
        { without("vec4", "snowDraw"), "Pipeline snowDraw failed: " },
        { without("vec4", "lofiComposeFrag"), "Pipeline lofiComposeFrag failed: " },
        { without("vec4", "snowDrawFlakes"), "Pipeline snowDrawFlakes failed: " },
        { without("vec4", "frostDrawMist"), "Pipeline frostDrawMist failed: " },
        { without("VOut", "rectVertex"), "Pipeline roomWindowDraw failed: " },   // the first to use it
        { source() + "\nthis is not a shader;\n", "Shader compile error: " },
        { without("uint", "hashu"), "Shader compile error: " },   // its callers no longer compile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GPU::Made made = GPU::make(c.source);
        EXPECT_FALSE(made.gpu);
        EXPECT_TRUE(made.error.startsWith(QLatin1String(c.message))) << made.error.toStdString();
        EXPECT_GT(made.error.size(), QLatin1String(c.message).size()) << "the error itself follows";
    }
}

TEST(GPUDeathTest, FailureIsWrittenToStandardErrorAndStops)
{
    EXPECT_EXIT(GPU::makeOrExit(without("vec4", "roomTopDraw")), testing::ExitedWithCode(1),
                "Pipeline roomTopDraw failed: fragment function roomTopDraw");
    EXPECT_EXIT(GPU::makeOrExit("float broken("), testing::ExitedWithCode(1), "Shader compile error: ");
}

TEST(GPUDeathTest, FirstUseOffTheMainThreadIsCaught)
{
    EXPECT_DEATH(
        {
            std::thread other([] { GPU::shared(); });
            other.join();
        },
        "GPU: used off the main thread");
}

// A context that links when needed links nothing up front; each group links its own
// pipelines and no other's.
TEST(GPU, LinksAGroupOnlyWhenAsked)
{
    struct Case {
        PipelineGroup group;
        int count;
        std::vector<const LazyPipeline*> members;
    };
    for (int g = 0; g < pipelineGroupCount; ++g) {
        const auto group = PipelineGroup(g);
        SCOPED_TRACE(g);
        GPU::Made made = GPU::make(ShaderSource::text(), GPU::Linking::whenNeeded);
        ASSERT_TRUE(made.gpu) << made.error.toStdString();
        const GPU& gpu = *made.gpu;
        EXPECT_EQ(gpu.pipelinesLinked(), 0);
        EXPECT_TRUE(gpu.noiseTex);
        const Case cases[] = {
            { PipelineGroup::fireplace, 13, { &gpu.fireDraw, &gpu.fireplaceStillTerms, &gpu.fireplaceResolveDrag } },
            { PipelineGroup::room, 11, { &gpu.roomBase, &gpu.roomTop, &gpu.paper, &gpu.logNoiseBake, &gpu.bgSnow } },
            { PipelineGroup::roomKept, 23, { &gpu.roomBaseRect, &gpu.bgSnowList, &gpu.fireLayerSmokeOnly, &gpu.roomLightTermsExact, &gpu.roomPaneFrost } },
            { PipelineGroup::overlay, 11, { &gpu.frostBake, &gpu.snowDraw, &gpu.snowFireflies, &gpu.frostFirelightRects } },
            { PipelineGroup::lofi, 26, { &gpu.lofiPrimOff, &gpu.lofiComposeScreen, &gpu.lofiGlowScreen, &gpu.lofiStripMasked, &gpu.lofiLayersKept } },
        };
        const Case& c = cases[g];
        ASSERT_EQ(c.group, group);
        EXPECT_EQ(gpu.link(group), QString());
        EXPECT_EQ(gpu.pipelinesLinked(), c.count);
        EXPECT_EQ(gpu.pipelinesLinkedOnFirstRead(), 0);
        for (const LazyPipeline* member : c.members)
            EXPECT_TRUE(member->isLinked());
        for (const Case& other : cases)
            if (other.group != group) {
                EXPECT_FALSE(gpu.isLinked(other.group));
                for (const LazyPipeline* member : other.members)
                    EXPECT_FALSE(member->isLinked());
            }
        EXPECT_TRUE(gpu.isLinked(group));
        // Asked again, nothing more is linked.
        EXPECT_EQ(gpu.link(group), QString());
        EXPECT_EQ(gpu.pipelinesLinked(), c.count);
    }
}

// The program's context compiles its library at its first link, not when it is made: a
// source that does not compile gives the context, then the compile's message at that link,
// and nothing is linked; one that compiles links as a context that compiled up front.
TEST(GPU, TheLibraryWaitsForTheFirstLinkWhenAsked)
{
    const struct {
        std::string source;
        const char* message;   // of the first link; "" for none
        int linked;
    } cases[] = {
        { source() + "\nthis is not a shader;\n", "Shader compile error: ", 0 },
        { without("uint", "hashu"), "Shader compile error: ", 0 },
        { source(), "", 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        GPU::Made made = GPU::make(c.source, GPU::Linking::libraryToo);
        ASSERT_TRUE(made.gpu) << made.error.toStdString();
        EXPECT_TRUE(made.gpu->noiseTex);
        EXPECT_EQ(made.gpu->pipelinesLinked(), 0);
        const QString error = made.gpu->link(PipelineGroup::room);
        if (*c.message)
            EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << error.toStdString();
        else
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(made.gpu->pipelinesLinked(), c.linked);
        EXPECT_EQ(made.gpu->isLinked(PipelineGroup::room), !*c.message);
    }
}

// A pipeline read before its group was linked is linked there, alone, and counted.
TEST(GPU, APipelineReadBeforeItsGroupIsLinkedWhereRead)
{
    GPU::Made made = GPU::make(ShaderSource::text(), GPU::Linking::whenNeeded);
    ASSERT_TRUE(made.gpu) << made.error.toStdString();
    const GPU& gpu = *made.gpu;
    const GpuPipelinePtr& top = gpu.roomTop;
    ASSERT_TRUE(top);
    EXPECT_EQ(top->fragmentFunctionName(), "roomTopDraw");
    EXPECT_EQ(top->colorAttachments()[0].blending, BlendMode::over);
    EXPECT_EQ(gpu.pipelinesLinked(), 1);
    EXPECT_EQ(gpu.pipelinesLinkedOnFirstRead(), 1);
    EXPECT_FALSE(gpu.isLinked(PipelineGroup::room));
    // The group links the rest; the one read keeps its pipeline.
    EXPECT_EQ(gpu.link(PipelineGroup::room), QString());
    EXPECT_EQ(gpu.pipelinesLinked(), 11);
    EXPECT_EQ(gpu.roomTop.get(), top);
}

// A surface lists what it draws before each frame: what the named groups hold that no link()
// listed and nothing read since the last look is let go, the rest stays (other groups too),
// and what was let go links again when listed, as a working pipeline and not where read.
TEST(GPU, LetsGoOnlyWhatNoLinkListedOrReadSinceTheLastLook)
{
    GPU::Made made = GPU::make(ShaderSource::text(), GPU::Linking::whenNeeded);
    ASSERT_TRUE(made.gpu) << made.error.toStdString();
    const GPU& gpu = *made.gpu;
    const LazyPipeline* three[] = { &gpu.roomTop, &gpu.roomBase, &gpu.roomFire };
    ASSERT_EQ(gpu.link(three), QString());
    ASSERT_EQ(gpu.link(PipelineGroup::overlay), QString());
    const int overlay = 11;
    ASSERT_EQ(gpu.pipelinesLinked(), 3 + overlay);
    const auto rooms = { PipelineGroup::room, PipelineGroup::roomKept };
    // Listed since the context was made: all stay.
    EXPECT_EQ(gpu.releaseUnlisted(rooms), 0);
    // One listed, one read, one neither.
    const LazyPipeline* top[] = { &gpu.roomTop };
    ASSERT_EQ(gpu.link(top), QString());
    GpuPipelinePtr fire = gpu.roomFire.get();
    EXPECT_EQ(gpu.releaseUnlisted(rooms), 1);
    EXPECT_FALSE(gpu.roomBase.isLinked());
    EXPECT_TRUE(gpu.roomTop.isLinked());
    EXPECT_TRUE(gpu.roomFire.isLinked());
    EXPECT_TRUE(gpu.isLinked(PipelineGroup::overlay));
    EXPECT_EQ(gpu.pipelinesLinked(), 2 + overlay);
    // Nothing listed or read since: the other two go; the overlay's group was not named.
    // A pipeline still held (as by a command buffer not done) stays whole for its holder.
    EXPECT_EQ(gpu.releaseUnlisted(rooms), 2);
    EXPECT_FALSE(gpu.roomFire.isLinked());
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->fragmentFunctionName(), "roomFireDraw");
    EXPECT_EQ(fire.use_count(), 1);
    EXPECT_TRUE(gpu.isLinked(PipelineGroup::overlay));
    EXPECT_EQ(gpu.pipelinesLinked(), overlay);
    // Listed again: linked again by the link, not where first read.
    const LazyPipeline* again[] = { &gpu.roomBase };
    EXPECT_EQ(gpu.link(again), QString());
    ASSERT_TRUE(gpu.roomBase.isLinked());
    EXPECT_EQ(gpu.roomBase->fragmentFunctionName(), "roomBaseDraw");
    EXPECT_EQ(gpu.pipelinesLinked(), 1 + overlay);
    EXPECT_EQ(gpu.pipelinesLinkedOnFirstRead(), 0);
    // A whole group linked counts as listed.
    ASSERT_EQ(gpu.link(PipelineGroup::roomKept), QString());
    EXPECT_EQ(gpu.releaseUnlisted(rooms), 0);
    EXPECT_TRUE(gpu.isLinked(PipelineGroup::roomKept));
    EXPECT_EQ(gpu.releaseUnlisted(rooms), 1 + 23);
    EXPECT_FALSE(gpu.roomBaseRect.isLinked());
    EXPECT_EQ(gpu.pipelinesLinked(), overlay);
}

// A context that linked everything has let its library go: nothing it holds is let go, since
// nothing could be linked again.
TEST(GPU, AContextWithEveryPipelineLinkedLetsNothingGo)
{
    GPU::Made made = GPU::make(ShaderSource::text(), GPU::Linking::everything);
    ASSERT_TRUE(made.gpu) << made.error.toStdString();
    const GPU& gpu = *made.gpu;
    ASSERT_EQ(gpu.pipelinesLinked(), GPU::pipelineCount());
    for (int look = 0; look < 2; ++look)
        EXPECT_EQ(gpu.releaseUnlisted({ PipelineGroup::room, PipelineGroup::roomKept, PipelineGroup::lofi }), 0);
    EXPECT_EQ(gpu.pipelinesLinked(), GPU::pipelineCount());
    EXPECT_TRUE(gpu.isLinked(PipelineGroup::room));
}

// Linked when needed, a missing function fails its own group with the program's message and
// leaves the other groups alone.
TEST(GPU, ALaterLinkFailureGivesTheProgramsMessage)
{
    struct Case {
        std::string source;
        PipelineGroup group;
        PipelineGroup unaffected;
        const char* message;
    };
    const Case cases[] = {
        { without("vec4", "roomTopDraw"), PipelineGroup::room, PipelineGroup::lofi, "Pipeline roomTopDraw failed: " },
        { without("void", "fireLayer"), PipelineGroup::room, PipelineGroup::overlay, "Pipeline fireLayer failed: " },
        { without("vec4", "snowDraw"), PipelineGroup::overlay, PipelineGroup::room, "Pipeline snowDraw failed: " },
        { without("vec4", "lofiComposeFrag"), PipelineGroup::lofi, PipelineGroup::fireplace, "Pipeline lofiComposeFrag failed: " },
        { without("vec4", "roomFireKeptPlainDraw"), PipelineGroup::roomKept, PipelineGroup::room,
          "Pipeline roomFireKeptPlainDraw failed: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GPU::Made made = GPU::make(c.source, GPU::Linking::whenNeeded);
        ASSERT_TRUE(made.gpu) << made.error.toStdString();
        EXPECT_EQ(made.gpu->link(c.unaffected), QString());
        EXPECT_TRUE(made.gpu->isLinked(c.unaffected));
        const QString error = made.gpu->link(c.group);
        EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << error.toStdString();
        EXPECT_GT(error.size(), QLatin1String(c.message).size()) << "the error itself follows";
        EXPECT_FALSE(made.gpu->isLinked(c.group));
    }
}

TEST(GPUDeathTest, ALaterLinkFailureIsWrittenToStandardErrorAndStops)
{
    EXPECT_EXIT(
        {
            const auto gpu = GPU::makeOrExit(without("vec4", "roomTopDraw"), GPU::Linking::whenNeeded);
            gpu->link(PipelineGroup::lofi);   // links
            gpu->link(PipelineGroup::room);   // stops
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "Pipeline roomTopDraw failed: fragment function roomTopDraw");
}

// Run by the next test in a process without OpenGL.
TEST(GPU, DISABLED_SharedWithoutOpenGL)
{
    GPU::shared();
}

TEST(GPU, NoOpenGLStopsWithTheMessage)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=GPU.DISABLED_SharedWithoutOpenGL") });
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_TRUE(errors.contains(QLatin1String("Metal is not available on this Mac"))) << errors.toStdString();
}
