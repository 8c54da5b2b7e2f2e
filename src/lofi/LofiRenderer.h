#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiArtCover.h"
#include "lofi/LofiBlendedRows.h"
#include "lofi/LofiDamage.h"
#include "lofi/LofiOpaqueRows.h"
#include "lofi/LofiSwayPainting.h"
#include "platform/gpu/Gpu.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The frame's record of the lofi shaders (LofiU in lofi.glsl), bound at vertex and
// fragment index 1.
struct LofiU {
    Float2 target;   // the target's size in pixels
    Float2 origin;   // where scene point (0, 0) lies in the target, pixels
    Float2 scale;    // target pixels per scene unit
    Float2 scene;    // the scene's size in scene units (unit coordinates of masks and plate)
    float aa = 0;    // margin in pixels around each quad for its soft edge
    float pixel = 0; // 1: masks and plate strips sampled nearest; 0: linear
    Float2 pad;
};
static_assert(sizeof(LofiU) == 48);
static_assert(offsetof(LofiU, origin) == 8 && offsetof(LofiU, scale) == 16 && offsetof(LofiU, scene) == 24);
static_assert(offsetof(LofiU, aa) == 32 && offsetof(LofiU, pixel) == 36 && offsetof(LofiU, pad) == 40);

// Draws one lofi scene: the painting fitted to cover the target and, over it, what the
// scene's script emits each frame. Pixel-art scenes draw into two 320 x 180 layers that
// are stretched over the painting without smoothing; painted scenes draw straight into
// the target. Main thread only.
class LofiRenderer final {
public:
    // The painting's rectangle in a target, in target pixels.
    struct Placement {
        float x = 0, y = 0, width = 0, height = 0;
    };

    // Nothing when the scene's painting cannot be found or loaded.
    static std::unique_ptr<LofiRenderer> make(const LofiSpec& spec);
    // The same with the painting given (offline renders and tests); nothing when it is null.
    static std::unique_ptr<LofiRenderer> make(const LofiSpec& spec, const QImage& painting);
    ~LofiRenderer();
    LofiRenderer(const LofiRenderer&) = delete;
    LofiRenderer& operator=(const LofiRenderer&) = delete;

    // The aspect-filling rectangle of a plate of `plate` pixels in `target`, moved down by
    // `sway` pixels and, with `zoom`, enlarged by 1 + 8 / target height.
    static Placement fill(QSizeF plate, QSizeF target, float sway, bool zoom);
    Placement fill(QSizeF target, float sway, bool zoom) const { return fill(plateSize(), target, sway, zoom); }

    // Encodes one frame into the command buffer, the last pass into `pass` (a window's
    // drawable or an offscreen texture of `target` pixels). pointScale: target pixels per
    // point; time and dt as the script takes them. False (nothing encoded) when the target
    // or the scene has no area, or while three frames are still on the GPU: the frame is
    // skipped rather than waited for.
    bool encode(GpuRenderPassDescriptor pass, const GpuCommandBufferPtr& commands, QSize target, float pointScale,
                float time, float dt);

    // The economical way to draw on a software rasteriser: into a frame the caller keeps
    // between frames (bgra8Unorm, render target), drawing again only where this frame's or
    // the last frame's primitives lie (the painting copied there from a picture of it alone),
    // and everything when the frame is new, resized, the painting has moved (the sway moves it
    // as in `encode`, by fractions of a pixel) or `forgetKept()` was called. The script runs every frame as
    // in `encode`. Gives the rectangles drawn (target pixels; none when nothing changed), or
    // nothing when the frame was skipped as `encode` skips it.
    std::optional<std::vector<QRect>> encodeKept(const GpuTexturePtr& frame, const GpuCommandBufferPtr& commands,
                                                 float pointScale, float time, float dt);
    // The next kept frame is drawn whole (its pixels were lost or drawn otherwise).
    void forgetKept() { keptValid_ = false; }
    // Lets go of what only the kept frames need (the painting alone where it lies, the
    // swayed painting's columns): a window hidden entirely draws nothing until it is seen
    // again, and then draws its next frame whole, which makes them anew.
    void releaseKept();

    // The plate's size in pixels (2560 x 1440 without one).
    QSizeF plateSize() const;

    // Loads what only the frames need, not the window's still: the sprite atlas (its mipmaps
    // take a good part of a second on a software rasteriser with an empty shader cache).
    // The first frame calls it at the latest; later calls do nothing.
    void finishLoading();

    const LofiSpec spec;
    const std::unique_ptr<LofiScript> script;
    GpuTexturePtr plate;
    GpuTexturePtr atlas;
    GpuTexturePtr maskTex;
    Sketch n;   // composited over the painting
    Sketch a;   // added with the screen blend
    LofiOn on;
    bool effectsOn = true;
    bool debugMasks = false;
    // Runs of strips and glows of a painted scene are drawn by lean passes of their own kind,
    // and a whole frame's pixel-art layers are composed only where they hold something; false
    // sends every primitive but opaque rows (drawn as rectangles either way) through the one
    // general pass and composes the layers whole (the picture is the same).
    bool leanPasses = true;
    // On a software rasteriser, with lean passes, the pixel-art layers are composed over the
    // painting on the processor rather than by the rasteriser's passes over every pixel they
    // may touch; false leaves it to the passes (the picture is the same, within a level where
    // art pixels lie on fractions of target pixels).
    bool layersOnProcessor = true;
    // On a software rasteriser, with lean passes, runs of opaque rows of a painted scene are
    // drawn on the processor rather than by the rasteriser's fast path, with its arithmetic
    // (the picture is the same, within a level where a coordinate falls on a rounding).
    bool opaqueRowsOnProcessor = true;
    // On a software rasteriser, with lean passes, the round glows that close a painted scene's
    // screened primitives are screened over the frame on the processor rather than by the
    // rasteriser's pass (the picture is the same, within a level where a pixel's colour falls
    // on a rounding); false leaves them to the pass.
    bool glowsOnProcessor = true;

    const std::vector<GpuBufferPtr>& buffers() const { return buffers_; }
    const GpuTexturePtr& layerN() const { return offN_; }
    const GpuTexturePtr& layerA() const { return offA_; }
    // How many of the last frame's primitives were rows composed on the processor.
    std::size_t rowsComposed() const { return rowsComposed_ ? rowsCount_ : 0; }
    // How many of the last frame's primitives were opaque rows drawn on the processor.
    std::size_t opaqueRowsDrawn() const { return opaqueRowsDrawn_; }
    // How many times the painting was read back from the GPU for the processor.
    std::size_t paintingReads() const { return paintingReads_; }
    // How many of the last frame's primitives were glows screened on the processor.
    std::size_t glowsComposed() const { return glowsComposed_; }
    // Frames encoded and not yet seen finished by the GPU.
    int framesInFlight() const { return *inFlight_; }
    static constexpr int maxFramesInFlight = 3;

    // The buffer holding these primitives, taken in turn from the ring of three; nothing
    // when none of the size can be had (the frame then goes without primitives).
    GpuBufferPtr buffer(const std::vector<LofiPrim>& prims);

    // The atlas file: "Leaves/<name>.png" among the installed resources, else
    // "leaves/<name>.png" in the development assets.
    static std::optional<QString> atlasFile(const QString& name);

private:
    // One frame's work before any pass: placement, the script's primitives, their buffer.
    struct Prepared {
        QSize target;
        Placement place;
        std::size_t nN = 0, nA = 0;
        GpuBufferPtr prims;
        bool layered = false;
        // The layers composed in one pass over nQ quads (after the n and a primitives) where
        // they may hold something, instead of two blended passes.
        bool onePass = false;
        std::size_t nQ = 0;
        // Of the nQ quads, the last nQOver + nQScreen lie where only one layer may hold
        // something (the one composited over, then the screened one), after those of both.
        std::size_t nQOver = 0, nQScreen = 0;
        // The layers blended over the painting copied under the quads (which lie on whole
        // target pixels and do not overlap), not composed by one pass reading all three.
        bool blended = false;
        // The first nRows of the n primitives: translucent rows of the painting that open the
        // frame, which may be composed on the processor into the picture of the painting.
        std::size_t nRows = 0;
        // The last nGlows of the a primitives: round glows screened over the frame on the
        // processor once the passes have drawn the rest.
        std::size_t nGlows = 0;
    };

    LofiRenderer(const LofiSpec& spec, GpuTexturePtr painting);
    std::optional<QString> atlasToLoad_;
    // The painting as a texture: bgra8Unorm, premultiplied, its alpha 1 (the painting is drawn
    // opaque).
    static GpuTexturePtr paintingTexture(const QImage& image);
    // `lastCover`: where the layers held something in the frame kept, composed again too.
    std::optional<Prepared> prepare(const GpuCommandBufferPtr& commands, QSize target, float pointScale, float time,
                                    float dt, const LofiArtCover* lastCover = nullptr);
    LofiU primUniforms(const Prepared& frame) const;
    // Unmarks the tiles this frame's opaque strips cover entirely.
    void uncoverOpaqueRows(LofiDamage& damage, const Prepared& frame) const;
    // The primitives with each opaque strip cut to what the next one does not paint over.
    static void cutOpaqueStrips(std::vector<LofiPrim>& prims, const Prepared& frame);
    static void trimOpaqueStrips(const std::vector<LofiPrim>& prims, std::vector<LofiPrim>& out);
    // Strips through a mask cut to the columns where the mask is not clear, and left out where
    // it is clear all along them: what lies outside adds nothing to the picture. Where the mask
    // is whole they go without it.
    void trimMaskedStrips(std::vector<LofiPrim>& prims, const Prepared& frame) const;
    void encodeLayers(const GpuCommandBufferPtr& commands, const Prepared& frame);
    // The final pass's draws, the painting first when `painting`; with `only`, the painting
    // and the layers only over those rectangles.
    // `layerRects`, when given, are where each pixel-art layer is composed instead (it is
    // clear elsewhere).
    struct LayerRects {
        std::vector<QRect> n, a;
    };
    void encodeFinal(GpuRenderEncoder& encoder, const Prepared& frame, const std::vector<QRect>* only,
                     bool painting, const LayerRects* layerRects = nullptr) const;
    // Where each layer holds something: the tiles its primitives may touch.
    LayerRects layerRectsOf(const Prepared& frame) const;
    // The whole frame into the pass's first colour attachment: the painting, then what lies
    // over it; false when a pass could not be made.
    bool encodeWhole(GpuRenderPassDescriptor pass, const GpuCommandBufferPtr& commands, const Prepared& frame,
                     const LayerRects* layerRects);
    // The painting alone where this frame places it, in `clean_` (drawn again only when it has
    // moved or the target's size changed); false when it cannot be had.
    bool placedPainting(const GpuCommandBufferPtr& commands, const Prepared& frame);
    // The same on the processor for a painting only moved up or down since it was last drawn
    // there (the sway), where the GPU is a software rasteriser; false when it is not the case.
    bool swayedPainting(const Placement& place);
    // The frame's opening rows composed over the painting alone into `clean_` (what was
    // composed there before put back); false when they cannot be, and are drawn with the rest.
    bool composeRows(const Prepared& frame);
    // The painting's texels on the processor, read back the first time they are asked for and
    // shared by the rows drawn and composed there (null when they cannot be had).
    std::shared_ptr<const LofiPlate> paintingTexels();
    std::shared_ptr<const LofiPlate> readPainting(const GpuTexture& painting);
    // Whether this frame's layers are composed on the processor.
    bool composesOnProcessor(const Prepared& frame) const;
    // Records the composing of the layers over the frame's quads into `to` (where the painting
    // alone lies now), on the processor when the buffer is committed.
    bool composeOnProcessor(const GpuCommandBufferPtr& commands, const Prepared& frame, const GpuTexturePtr& to);
    // Whether this painted frame's runs of opaque rows are drawn on the processor.
    // (The painting is read for them the first time.)
    bool rowsOnProcessor(const Prepared& frame);
    LofiBlendedRows::Place rowPlace(const Prepared& frame) const;
    // This painted frame's primitives over `to`, which holds the painting under them: the runs
    // of opaque rows drawn on the processor where they lie, the rest by passes between them.
    bool encodePrimsSplit(const GpuCommandBufferPtr& commands, const Prepared& frame, const GpuTexturePtr& to);
    // Records the drawing of the rows first...first + count into `to` on the processor.
    bool opaqueRowsOnto(const GpuCommandBufferPtr& commands, const Prepared& frame, const GpuTexturePtr& to,
                        std::size_t first, std::size_t count);
    // Records the screening of the frame's last nGlows glows over `to` (bgra8Unorm), on the
    // processor when the buffer is committed, after the work recorded so far.
    bool screenGlowsOnProcessor(const GpuCommandBufferPtr& commands, const Prepared& frame, const GpuTexturePtr& to);
    // The frame with its glows left to the passes, for a target the processor does not compose.
    static Prepared allOnPasses(Prepared frame)
    {
        frame.nGlows = 0;
        return frame;
    }
    // The tiles this frame's primitives may touch (with `prims`, only those).
    LofiDamage primDamage(const Prepared& frame) const;
    LofiDamage primDamage(const Prepared& frame, const std::vector<LofiPrim>& prims) const;
    void bindTextures(GpuRenderEncoder& encoder) const;
    void drawPrims(GpuRenderEncoder& encoder, const GpuPipelinePtr& pipeline, const GpuBufferPtr& buffer,
                   std::size_t first, std::size_t count, const LofiU& u, int vertices = 4,
                   PrimitiveType type = PrimitiveType::triangleStrip) const;
    // The primitives first... first + count of the frame, blended over or screened.
    void drawRuns(GpuRenderEncoder& encoder, const Prepared& frame, std::size_t first, std::size_t count,
                  bool screen, const LofiU& u) const;

    std::vector<GpuBufferPtr> buffers_;
    int bufIndex_ = 0;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
    GpuTexturePtr offN_;
    GpuTexturePtr offA_;
    std::vector<LofiPrim> all_;   // this frame's n then a, kept for its capacity
    std::vector<LofiPrim> rest_;  // the n primitives after the opening rows
    // For each mask of a painted scene and each row of its texture, the first and last column
    // that is not clear, and the longest run of columns that are whole (first > last: none).
    struct MaskRows {
        int width = 0, height = 0;
        std::array<std::vector<std::pair<int, int>>, 4> spans;
        std::array<std::vector<std::pair<int, int>>, 4> full;
    };
    MaskRows maskRows_;
    // A pixel-art scene's masks as its layers sample them (none without masks).
    LofiMaskTexels artMasks_;
    LofiArtCover artNow_;         // where this frame's layers may hold something
    LofiArtCover artKept_;        // the same for the kept frame

    // The kept frame: which texture, where the primitives were; and the painting alone where
    // it lies now, what is drawn again (and every whole frame) is copied from.
    bool keptValid_ = false;
    const GpuTexture* keptTexture_ = nullptr;
    LofiDamage keptPrims_;
    GpuTexturePtr clean_;
    bool cleanValid_ = false;
    Placement cleanPlace_;
    Placement keptPlace_;   // where the kept frame shows the painting
    // The swayed painting's columns.
    LofiSwayPainting swayPainting_;
    // Translucent rows composed on the processor: the painting alone where it lies (read
    // back once a place), where `clean_` holds rows now, and whether this frame's are there.
    LofiBlendedRows blendedRows_;
    std::vector<std::uint32_t> basePixels_;
    const GpuTexture* baseTexture_ = nullptr;
    Placement basePlace_;
    QRect rowsBand_;
    std::vector<std::uint32_t> bandPixels_;
    bool rowsComposed_ = false;
    std::size_t rowsCount_ = 0;
    // What composing on the processor reads and writes, shared with the work recorded for it
    // (which runs when its buffer is committed).
    struct ProcessorLayers {
        std::vector<std::uint8_t> over, screen;   // the layers, R, G, B, A
        // The painting alone as `clean_` holds it (the swayed frame of it uploaded there, or
        // read back), for this size and placement when known.
        std::vector<std::uint32_t> painting;
        QSize paintingSize;
        Placement paintingPlace;
        bool paintingKnown = false;
        std::vector<std::uint32_t> out;   // a rectangle's composed pixels on their way into the frame
    };
    std::shared_ptr<ProcessorLayers> processor_ = std::make_shared<ProcessorLayers>();
    // Opaque rows drawn on the processor: the painting, and the pixels of the rectangles they
    // lie in on their way out of the frame and back.
    struct ProcessorRows {
        LofiOpaqueRows rows;
        std::vector<std::vector<std::uint32_t>> pixels;   // one for each run of a frame
    };
    std::shared_ptr<ProcessorRows> opaqueRows_ = std::make_shared<ProcessorRows>();
    // The one copy of the painting the processor's rows read (released with the kept frame).
    std::shared_ptr<const LofiPlate> paintingTexels_;
    std::size_t paintingReads_ = 0;
    std::size_t opaqueRowsDrawn_ = 0;
    std::size_t opaqueRowRuns_ = 0;   // runs of this frame drawn on the processor
    // The glows and the pixels they are screened over on the processor, shared with the work
    // recorded for it: a few kept for the frames' turns, one a buffer no longer holds taken.
    struct ProcessorGlows;
    std::vector<std::shared_ptr<ProcessorGlows>> glowWork_;
    std::size_t glowsComposed_ = 0;
    bool software_ = false;
};
