#pragma once

#include "platform/gpu/Gpu.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The one GPU context of the program: the device, the one command queue, every render
// pipeline any view or offline renderer uses, and the 256 x 256 noise lattice the shaders
// sample as cheap value noise. Made on first use of GPU::shared() (on the main thread) and
// kept until the process ends; every field is set once and never changed. Every pipeline
// is made here, up front: no view builds one, nothing compiles while drawing.
class GPU final {
public:
    // The shared context. A failure to make it stops the program with its message on
    // standard error: "Metal is not available on this Mac" (no usable OpenGL 3.3 core
    // context), "Shader compile error: " + the compiler's message, or "Pipeline " + name +
    // " failed: " + the reason.
    static const GPU& shared();

    // A context from any shader source, for tests and checks: the library is compiled once
    // up front, then the pipelines are built in order with the noise lattice between them.
    // On failure no context and the message the program would stop with.
    struct Made {
        std::unique_ptr<GPU> gpu;
        QString error;
    };
    static Made make(std::string_view source);
    // make(), or the message on standard error and the program stops (exit status 1).
    static std::unique_ptr<GPU> makeOrExit(std::string_view source);

    // The formats of the room fire layer's three targets, in target order.
    static constexpr std::array<PixelFormat, 3> fireLayerFormats { PixelFormat::rgba16Float, PixelFormat::rgba8Unorm,
                                                                   PixelFormat::rgba8Unorm };

    // The lattice bytes, row by row: byte y * 256 + x = int(float(hashu((x * 1597334677) ^
    // hashu(y + 0x9e3779b9))) * 2^-32 * 255) in single precision, i.e. the shaders' hash2i
    // of (x, y) in 8 bits.
    static std::vector<std::uint8_t> noiseLattice();

    GpuDevice* device = nullptr;
    GpuCommandQueuePtr queue;
    GpuPipelinePtr frostBake;
    GpuPipelinePtr mistBake;
    GpuPipelinePtr frostDraw;
    GpuPipelinePtr fireDraw;
    GpuPipelinePtr roomBase;
    GpuPipelinePtr roomWindow;
    GpuPipelinePtr roomWindowOpen;
    GpuPipelinePtr roomWindowRain;
    GpuPipelinePtr roomFire;
    GpuPipelinePtr roomFireOpen;
    GpuPipelinePtr roomTop;
    GpuPipelinePtr paper;
    GpuPipelinePtr fireLayer;
    GpuPipelinePtr bgSnow;
    // r8Unorm, 256 x 256, one level; sample it "_linearRepeat" (vnoiseT, fbmT) or with
    // texelFetch (hashT).
    GpuTexturePtr noiseTex;
    GpuPipelinePtr logNoiseBake;
    GpuPipelinePtr snowDraw;
    GpuPipelinePtr lofiPrimOff;
    GpuPipelinePtr lofiPrimOver;
    GpuPipelinePtr lofiPrimScreen;
    GpuPipelinePtr lofiBase;
    GpuPipelinePtr lofiComposeOver;
    GpuPipelinePtr lofiComposeScreen;
    // The lean passes of painted scenes: runs of opaque unmasked strips (no blending: they
    // replace what lies under them), and of unmasked round glows (eight vertices each).
    GpuPipelinePtr lofiStripOpaque;
    GpuPipelinePtr lofiGlowOver;
    GpuPipelinePtr lofiGlowScreen;
    // Runs of a painted scene's strips through a mask, and of translucent strips without one.
    GpuPipelinePtr lofiStripMasked;
    GpuPipelinePtr lofiStripOver;
    // A pixel-art scene's two layers composed over the painting (or a picture of it) in one pass.
    GpuPipelinePtr lofiLayers;
    GpuPipelinePtr lofiLayersKept;
    // The fireplace picture in layers (FireLayers), built after the others. The layers are
    // rgba16Float; fireplaceStillTerms has four such targets; the resolves are bgra8Unorm.
    GpuPipelinePtr fireplaceStillTerms;
    GpuPipelinePtr fireplaceStillLayer;
    GpuPipelinePtr fireplaceCoal;
    GpuPipelinePtr fireplaceLog;
    GpuPipelinePtr fireplaceSmoke;
    GpuPipelinePtr fireplaceFlame;
    GpuPipelinePtr fireplaceBloom;
    GpuPipelinePtr fireplaceSnow;
    GpuPipelinePtr fireplaceResolve;
    GpuPipelinePtr fireplaceResolveGround;
    GpuPipelinePtr fireplaceResolveSparks;
    GpuPipelinePtr fireplaceResolveDrag;

    // Cheaper variants of room passes, built after the pipelines above. The room view keeps
    // its frame between frames and redraws only rectangles; each variant draws one of the
    // passes above over a rectangle, leaving out what the view knows cannot show there (a
    // software rasteriser runs every branch of a shader for every pixel). Same results.
    GpuPipelinePtr roomBaseRect;             // rectVertex + roomBaseDraw
    GpuPipelinePtr roomBaseLit;              // no cross-fade, no highlight
    GpuPipelinePtr roomBaseCold;             // no cross-fade, no light, no highlight
    GpuPipelinePtr roomBaseLitExact;         // roomBaseLit with the painting pixel on pixel
    GpuPipelinePtr roomPaneStill;            // a snowy pane's still parts, into paneStillFormats
    GpuPipelinePtr roomPaneSnow;             // snowy panes from their still parts
    GpuPipelinePtr roomPaneRainStill;        // a rainy pane's still parts, into paneStillFormats
    GpuPipelinePtr roomPaneRain;             // rainy panes from their still parts
    GpuPipelinePtr bgSnowList;               // bgSnow's cells drawn as one list of triangles
    GpuPipelinePtr roomLogsLayer;            // the logs alone, into logsLayerFormat
    GpuPipelinePtr roomFireStill;            // the firebox's still parts, into fireStillFormats
    GpuPipelinePtr roomFireKept;             // the firebox from its still parts and logs layer
    GpuPipelinePtr roomFireKeptNoSparks;
    GpuPipelinePtr roomFireKeptNoBed;        // outside the coal bed
    GpuPipelinePtr roomFireKeptPlain;        // no sparks, outside the coal bed
    GpuPipelinePtr fireLayerHaze;            // the fire layer over rectangles (rectVertex)
    GpuPipelinePtr fireLayerHazeSmoke;
    GpuPipelinePtr fireLayerBodies;
    GpuPipelinePtr fireLayerBodiesSmoke;
    GpuPipelinePtr fireLayerSmokeOnly;

    // The overlay's cheap paths, built last. The particle look of one family of kinds each
    // (snowDraw's branches for those kinds alone, same result): a software rasteriser runs
    // every branch of the general snowDraw for every pixel, these only their own.
    GpuPipelinePtr snowFlakes;       // kind 0
    GpuPipelinePtr snowCaps;         // kinds 1 and 2
    GpuPipelinePtr snowLeaves;       // kind 5
    GpuPipelinePtr snowFireflies;    // kind 6
    // The frost layer of one style over rectangles only (where the cold can reach), with
    // frostDraw's result there.
    GpuPipelinePtr frostIceRects;
    GpuPipelinePtr frostMistRects;
    // The firelight alone over rectangles (no cold on the glass), with frostDraw's result there.
    GpuPipelinePtr frostFirelightRects;
    // The room painting's light as terms (lightTermsFormats), from which the room view gives
    // the painting any light on the CPU: filtered, and pixel on pixel.
    GpuPipelinePtr roomLightTerms;
    GpuPipelinePtr roomLightTermsExact;
    static constexpr std::array<PixelFormat, 4> lightTermsFormats { PixelFormat::rgba16Float, PixelFormat::rgba16Float,
                                                                    PixelFormat::rgba16Float, PixelFormat::rgba16Float };
    static constexpr PixelFormat logsLayerFormat = PixelFormat::rgba16Float;
    static constexpr std::array<PixelFormat, 2> paneStillFormats { PixelFormat::rgba16Float, PixelFormat::rgba16Float };
    static constexpr std::array<PixelFormat, 2> fireStillFormats { PixelFormat::rgba16Float, PixelFormat::rgba16Float };

    GPU(const GPU&) = delete;
    GPU& operator=(const GPU&) = delete;

private:
    GPU() = default;
};
