#pragma once

#include "platform/gpu/Gpu.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class GPU;

// What links together: the pipelines one surface draws with (the room's per tier). A surface
// links its group before it first shows; a surface that stays off links nothing.
enum class PipelineGroup {
    fireplace,   // the fireplace window's picture
    room,        // the room wallpaper in the full tier, and what both tiers draw
    roomKept,    // the room's cheaper passes over its kept frame (the economical tier)
    overlay,     // snow, leaves, fireflies and frost over the screen
    lofi,        // the lofi scenes
};
inline constexpr int pipelineGroupCount = 5;

// One render pipeline of the context, linked the first time it is needed: by GPU::link() of
// its group, or else where it is first read (then while drawing: a surface links its group
// first). Reads as the pipeline (null when its link failed). Main thread only, as all GL.
class LazyPipeline final {
public:
    LazyPipeline() = default;
    LazyPipeline(const LazyPipeline&) = delete;
    LazyPipeline& operator=(const LazyPipeline&) = delete;

    // Reading a pipeline counts as wanting it (GPU::releaseUnlisted()).
    const GpuPipelinePtr& get() const;
    operator const GpuPipelinePtr&() const { return get(); }
    GpuPipelineState* operator->() const { return get().get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool isLinked() const { return pipeline_ != nullptr; }

private:
    friend class GPU;
    const GPU* owner_ = nullptr;
    int recipe_ = -1;
    mutable GpuPipelinePtr pipeline_;
    mutable bool wanted_ = false;   // listed by link() or read since the last releaseUnlisted()
};

// The one GPU context of the program: the device, the one command queue, every render
// pipeline any view or offline renderer uses, and the 256 x 256 noise lattice the shaders
// sample as cheap value noise. Made on first use of GPU::shared() (on the main thread) and
// kept until the process ends; no view builds a pipeline of its own. The shared context
// compiles its library at once but links each group of pipelines when the surface that
// draws with it is about to show (link()): on a software rasteriser every linked program
// holds megabytes and takes a good part of a second to link, and most surfaces stay off.
class GPU final {
public:
    // The shared context. A failure to make it stops the program with its message on
    // standard error: "Metal is not available on this Mac" (no usable OpenGL 3.3 core
    // context), "Shader compile error: " + the compiler's message, or "Pipeline " + name +
    // " failed: " + the reason.
    static const GPU& shared();

    // A context from any shader source, for tests and checks: the library is compiled once
    // up front, then (Linking::everything) the pipelines are built in order with the noise
    // lattice between them; with Linking::whenNeeded only the lattice, the pipelines waiting
    // for link(). On failure no context and the message the program would stop with.
    // With Linking::libraryToo the library waits as well, for the first link: the program's
    // context, so that a window can show a still picture before the compile.
    enum class Linking { everything, whenNeeded, libraryToo };
    struct Made {
        std::unique_ptr<GPU> gpu;
        QString error;
    };
    static Made make(std::string_view source, Linking linking = Linking::everything);
    // make(), or the message on standard error and the program stops (exit status 1); a
    // later link() that fails stops it the same way.
    static std::unique_ptr<GPU> makeOrExit(std::string_view source, Linking linking = Linking::everything);

    // Links the group's pipelines not linked yet. Empty when all are linked, else the message
    // of the first that failed ("Pipeline " + name + " failed: " + reason), which stops the
    // program for a context made by makeOrExit(). Main thread only.
    QString link(PipelineGroup group) const;
    // The same for some pipelines of this context: those one state of a surface draws with
    // (a room links what its scene, tier and fire can draw, not its whole groups).
    QString link(std::span<const LazyPipeline* const> pipelines) const;
    bool isLinked(PipelineGroup group) const;
    // Lets go of the linked pipelines of these groups that no link() listed and nothing read
    // since the last call (the first call: since the context was made), and returns how
    // many. For surfaces that list what they draw before each frame (the room): a program
    // they have stopped drawing with (the other tier's, a one-off bake) holds megabytes on a
    // software rasteriser. One let go is linked again by the next link() that lists it (or
    // where read). Nothing is let go once the library is gone (every pipeline linked).
    int releaseUnlisted(std::initializer_list<PipelineGroup> groups) const;
    // How many pipelines are linked, and how many of those were linked where first read
    // rather than by link() of their group.
    int pipelinesLinked() const { return linked_; }
    int pipelinesLinkedOnFirstRead() const { return linkedOnRead_; }
    // The names of the pipelines linked now, in build order (for reports).
    std::vector<std::string> linkedPipelineNames() const;
    static int pipelineCount();

    // The formats of the room fire layer's three targets, in target order.
    static constexpr std::array<PixelFormat, 3> fireLayerFormats { PixelFormat::rgba16Float, PixelFormat::rgba8Unorm,
                                                                   PixelFormat::rgba8Unorm };

    // The lattice bytes, row by row: byte y * 256 + x = int(float(hashu((x * 1597334677) ^
    // hashu(y + 0x9e3779b9))) * 2^-32 * 255) in single precision, i.e. the shaders' hash2i
    // of (x, y) in 8 bits.
    static std::vector<std::uint8_t> noiseLattice();

    GpuDevice* device = nullptr;
    GpuCommandQueuePtr queue;
    LazyPipeline frostBake;
    LazyPipeline mistBake;
    LazyPipeline frostDraw;
    LazyPipeline fireDraw;
    LazyPipeline roomBase;
    LazyPipeline roomWindow;
    LazyPipeline roomWindowOpen;
    LazyPipeline roomWindowRain;
    LazyPipeline roomFire;
    LazyPipeline roomFireOpen;
    LazyPipeline roomTop;
    LazyPipeline paper;
    LazyPipeline fireLayer;
    LazyPipeline bgSnow;
    // r8Unorm, 256 x 256, one level; sample it "_linearRepeat" (vnoiseT, fbmT) or with
    // texelFetch (hashT).
    GpuTexturePtr noiseTex;
    LazyPipeline logNoiseBake;
    LazyPipeline snowDraw;
    LazyPipeline lofiPrimOff;
    LazyPipeline lofiPrimOver;
    LazyPipeline lofiPrimScreen;
    LazyPipeline lofiBase;
    LazyPipeline lofiComposeOver;
    LazyPipeline lofiComposeScreen;
    // The lean passes of painted scenes: runs of opaque unmasked strips (no blending: they
    // replace what lies under them), and of unmasked round glows (eight vertices each).
    LazyPipeline lofiStripOpaque;
    LazyPipeline lofiGlowOver;
    LazyPipeline lofiGlowScreen;
    // Runs of a painted scene's strips through a mask, and of translucent strips without one.
    LazyPipeline lofiStripMasked;
    LazyPipeline lofiStripOver;
    // A pixel-art scene's two layers composed over the painting (or a picture of it) in one pass.
    LazyPipeline lofiLayers;
    LazyPipeline lofiLayersKept;
    // The same where only one layer may hold something, reading that one alone.
    LazyPipeline lofiLayersKeptOver;
    LazyPipeline lofiLayersKeptScreen;
    // Where art pixels lie on whole target pixels, each layer blended over the painting alone.
    LazyPipeline lofiLayerOver;
    LazyPipeline lofiLayerScreen;
    // Opaque unmasked strips as rectangles a software rasteriser draws by its fast path (six
    // vertices each, a triangle list), in both ways of drawing a painted scene.
    LazyPipeline lofiStripPlain;
    // Runs of a painted scene's soft blobs without a mask, of its rectangles through one, and
    // of its lines without one composited over.
    LazyPipeline lofiBlobOver;
    LazyPipeline lofiBlobScreen;
    LazyPipeline lofiRectMaskedOver;
    LazyPipeline lofiRectMaskedScreen;
    LazyPipeline lofiLineOver;
    // Lines through a mask composited over, six vertices each (a triangle list, lofiListVertex).
    LazyPipeline lofiLineMaskedOver;
    // lofiPrimOff's primitives as one list of triangles (lofiListVertex), where a software
    // rasteriser pays for every instance.
    LazyPipeline lofiPrimOffList;
    // The same for runs of a layer's rectangles and glows alone, by a lean fragment function.
    LazyPipeline lofiRectGlowOffList;
    // The fireplace picture in layers (FireLayers), built after the others. The layers are
    // rgba16Float; fireplaceStillTerms has four such targets; the resolves are bgra8Unorm.
    LazyPipeline fireplaceStillTerms;
    LazyPipeline fireplaceStillLayer;
    LazyPipeline fireplaceCoal;
    LazyPipeline fireplaceLog;
    LazyPipeline fireplaceSmoke;
    LazyPipeline fireplaceFlame;
    LazyPipeline fireplaceBloom;
    LazyPipeline fireplaceSnow;
    LazyPipeline fireplaceResolve;
    LazyPipeline fireplaceResolveGround;
    LazyPipeline fireplaceResolveSparks;
    LazyPipeline fireplaceResolveDrag;

    // Cheaper variants of room passes, built after the pipelines above. The room view keeps
    // its frame between frames and redraws only rectangles; each variant draws one of the
    // passes above over a rectangle, leaving out what the view knows cannot show there (a
    // software rasteriser runs every branch of a shader for every pixel). Same results.
    LazyPipeline roomBaseRect;             // rectVertex + roomBaseDraw
    LazyPipeline roomBaseLit;              // no cross-fade, no highlight
    LazyPipeline roomBaseCold;             // no cross-fade, no light, no highlight
    LazyPipeline roomBaseLitExact;         // roomBaseLit with the painting pixel on pixel
    LazyPipeline roomPaneStill;            // a snowy pane's still parts, into paneStillFormats
    LazyPipeline roomPaneFrost;            // its frost's cover alone, into paneStillFormats[1]
    LazyPipeline roomPaneSnow;             // snowy panes from their still parts
    LazyPipeline roomPaneRainStill;        // a rainy pane's still parts, into paneStillFormats
    LazyPipeline roomPaneRain;             // rainy panes from their still parts
    LazyPipeline bgSnowList;               // bgSnow's cells drawn as one list of triangles
    LazyPipeline roomLogsLayer;            // the logs alone, into logsLayerFormat
    LazyPipeline roomFireStill;            // the firebox's still parts, into fireStillFormats
    LazyPipeline roomFireKept;             // the firebox from its still parts and logs layer
    LazyPipeline roomFireKeptNoSparks;
    LazyPipeline roomFireKeptNoBed;        // outside the coal bed
    LazyPipeline roomFireKeptPlain;        // no sparks, outside the coal bed
    LazyPipeline fireLayerHaze;            // the fire layer over rectangles (rectVertex)
    LazyPipeline fireLayerHazeSmoke;
    LazyPipeline fireLayerBodies;
    LazyPipeline fireLayerBodiesSmoke;
    LazyPipeline fireLayerSmokeOnly;

    // The overlay's cheap paths, built last. The particle look of one family of kinds each
    // (snowDraw's branches for those kinds alone, same result): a software rasteriser runs
    // every branch of the general snowDraw for every pixel, these only their own.
    LazyPipeline snowFlakes;       // kind 0
    LazyPipeline snowCaps;         // kinds 1 and 2
    LazyPipeline snowLeaves;       // kind 5
    LazyPipeline snowFireflies;    // kind 6
    // The frost layer of one style over rectangles only (where the cold can reach), with
    // frostDraw's result there.
    LazyPipeline frostIceRects;
    LazyPipeline frostMistRects;
    // The firelight alone over rectangles (no cold on the glass), with frostDraw's result there.
    LazyPipeline frostFirelightRects;
    // The room painting's light as terms (lightTermsFormats), from which the room view gives
    // the painting any light on the CPU: filtered, and pixel on pixel.
    LazyPipeline roomLightTerms;
    LazyPipeline roomLightTermsExact;
    static constexpr std::array<PixelFormat, 4> lightTermsFormats { PixelFormat::rgba16Float, PixelFormat::rgba16Float,
                                                                    PixelFormat::rgba16Float, PixelFormat::rgba16Float };
    static constexpr PixelFormat logsLayerFormat = PixelFormat::rgba16Float;
    // The second layer holds one value a pixel (the frost's cover, a rainy pane's fog).
    static constexpr std::array<PixelFormat, 2> paneStillFormats { PixelFormat::rgba16Float, PixelFormat::r16Float };
    static constexpr std::array<PixelFormat, 2> fireStillFormats { PixelFormat::rgba16Float, PixelFormat::rgba16Float };

    GPU(const GPU&) = delete;
    GPU& operator=(const GPU&) = delete;

private:
    friend class LazyPipeline;
    GPU() = default;
    void linkRecipe(int recipe) const;
    QString linked() const;

    // Kept until every pipeline is linked; its compiled stages are let go after each group.
    mutable GpuLibraryPtr library_;
    // The source, until the library is compiled from it (Linking::libraryToo).
    mutable std::string source_;
    bool compileLibrary() const;
    bool exitOnFailure_ = false;
    mutable int linked_ = 0;
    mutable int linkedOnRead_ = 0;
    mutable QString failure_;
};
