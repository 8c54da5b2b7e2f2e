#pragma once

#include "platform/Clock.h"
#include "platform/gpu/Gpu.h"
#include "room/PaperBurns.h"
#include "room/RoomLogPile.h"
#include "room/RoomScene.h"
#include "room/RoomUniforms.h"
#include "shaders/DrawTiers.h"

#include <QImage>
#include <QPointF>
#include <QFloat16>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

class BurnServices;
class FireAudio;
class FireModel;
class LazyPipeline;

// The room wallpaper's renderer: one painting for the time of day, cold or lit, with the
// live fire, painted logs, sparks, smoke, the weather behind the panes, frost on the glass,
// burning papers, the matchbox and whatever the pointer carries.
//
// It belongs to no window. It encodes a frame into any bgra8Unorm target it is given:
// a window hands it its drawable (draw()), tests and developer modes their own texture
// (uniforms() then encode()). Sizes: the view's frame is in points; the drawable has
// drawableSize() pixels, which a window sets on its surface before asking for a drawable.
// Coordinates are points with the origin at the top left. Main thread only.
class RoomView final {
public:
    // What the pointer carries.
    enum class Drag { none, log, match };
    // What lies under a point. The raw values are the hover highlight the shaders get; they
    // are the fireplace window's hot spots too (none, pile, matchbox, fire).
    enum class Hit { none = 0, pile = 1, matchbox = 2, fire = 3 };

    struct PaintingPair {
        GpuTexturePtr cold;
        GpuTexturePtr lit;  // the cold texture again when the room has no lit painting
    };

    // A view of `frame` points showing nothing until show() gives it a painting. Loads the
    // log pictures, the grate, the glass mask and the reference colour of the fire opening,
    // and bakes the log noise. `audio` may be null (offscreen: no sounds). `clock` is the
    // frame driver's and the shader clock's (the media clock in the program).
    // With `bakeLater` the log noise waits for finishLoading(): a window bakes it after its
    // still picture shows (the bake links a pipeline and so compiles the shader library). So
    // do the reference colour, the log pictures, the grate and the glass mask and, of the
    // first painting show() gives, the lit picture, the tint and the cold picture's texture:
    // the still needs the cold painting decoded only, and no GPU context.
    RoomView(QSizeF frame, std::shared_ptr<const RoomScene> scene, FireModel& model, FireAudio* audio,
             const Clock& clock = Clock::media(), bool bakeLater = false);
    RoomView(const RoomView&) = delete;
    RoomView& operator=(const RoomView&) = delete;
    ~RoomView();

    const RoomScene& scene() const { return *scene_; }
    FireModel& model() const { return model_; }
    FireAudio* audio() const { return audio_; }

    // --- Geometry -------------------------------------------------------------------
    QSizeF frameSize() const { return frame_; }
    // A window calls this when it is resized; the drawable size follows.
    void setFrameSize(QSizeF size);
    // Device pixels per point of the screen the view is on; by default the primary
    // screen's, else 2. A window sets its own.
    double backingScale() const { return backing_; }
    void setBackingScale(double scale);
    // Pixels of the drawable: the frame times the smaller of the backing scale and the
    // painting's pixels per point at aspect fill, at least 1. Empty for an empty frame.
    QSize drawableSize() const { return drawableSize_; }
    // The rule behind drawableSize().
    static QSize drawableSizeFor(QSizeF frame, QSizeF image, double backing);
    // Pixel size of the painting shown (16 x 9 before any).
    QSizeF imageSize() const { return imageSize_; }

    // Layout fractions of the painting into view points, the painting filling the view
    // with its aspect kept and centred.
    QRectF rect(const LayoutRect& fractions) const;
    QPointF matchboxCenter() const;
    // The pile top for n logs, a fraction of the firebox height from its top edge.
    double logTopFraction(int n) const { return scene_->layout().logTopFraction(n); }
    // The basket first, then within matchboxReach points of the matchbox, then the fire.
    static constexpr double matchboxReach = 26;
    Hit hitKind(QPointF point) const;

    // --- Per-frame state ------------------------------------------------------------
    // Starts showing a time of day (through the room's best time): the first painting at
    // once, later ones cross-fade over 20 seconds; a time already held changes nothing.
    void show(const QString& time);
    // Moves the view's own animation on by dt seconds: flare, papers, crackles, light,
    // cross-fade, logs.
    void advance(float dt);
    // Whether anything in the room moves now.
    bool isAnimating() const;
    // The regions that change from frame to frame, view points: the firebox grown by 10 %
    // on each side, and the union of the panes clipped to the view.
    std::vector<QRectF> animatedRects() const;
    // A press on the fire: stirs a burning fire with a flare and the poke sound.
    void poke();

    // --- Input (room points, origin top left) ------------------------------------------
    // A press: on the basket a log drag begins, on the matchbox a match drag, on the fire
    // a poke; elsewhere nothing.
    void pointerDown(QPointF point);
    // The dragged thing follows; a match drawn more than 16 points from where it was
    // picked up strikes (once).
    void pointerDragged(QPointF point);
    // The release: a log inside the firebox grown by 30 points goes into the fire (when
    // it takes one), a struck match lights a fire that is out and has wood, or fizzles.
    void pointerUp(QPointF point);

    // --- Files burnt in the fire --------------------------------------------------------
    // Files dropped at a room point: refused paths are left out (with an alert naming why
    // when nothing else remains; files in the Trash are always told), the user is asked once whether burnt files go to
    // the Trash, files on a disk without a Trash stay (and the user is told), and at most
    // 12 papers fly into the fire, each moving its files to the Trash as it lands. Returns
    // at once; the rest follows on the main queue and is dropped if the view goes.
    void burn(const QStringList& paths, QPointF at);
    // A paper for a picture thrown from a room point, the index-th of its drop, with the
    // files that go to the Trash when it lands. The caller adds it to burns().items.
    PaperBurns::Item paperItem(GpuTexturePtr texture, QPointF from, int index, QStringList trash);
    // What burning reaches outside the program; the program's own unless set (tests).
    void setBurnServices(BurnServices* services) { burnServices_ = services; }
    BurnServices& burnServices() const;
    // The sparks of a frame: points from the firebox floor centre (y up), brightness.
    static std::vector<Float4> sparkData(const RoomUniforms& u);

    // Interaction state, set by the room's input and the controller's pointer poll.
    Drag drag() const { return drag_; }
    void setDrag(Drag drag) { drag_ = drag; }
    QPointF dragPos() const { return dragPos_; }
    void setDragPos(QPointF pos) { dragPos_ = pos; }
    bool matchLit() const { return matchLit_; }
    void setMatchLit(bool lit) { matchLit_ = lit; }
    QPointF strikeStart() const { return strikeStart_; }
    void setStrikeStart(QPointF point) { strikeStart_ = point; }
    Hit hover() const { return hover_; }
    void setHover(Hit hit) { hover_ = hit; }
    // Flare of the flames 0…1: 1 after a log, 0.8 when a match lights the fire.
    float burst() const { return burst_; }
    void setBurst(float burst) { burst_ = burst; }

    PaperBurns& burns() { return burns_; }
    const PaperBurns& burns() const { return burns_; }

    // Developer override: that many painted logs and that burn-away of the top log.
    std::optional<std::pair<int, float>> debugPile;

    // What the view holds, for the controller, developer modes and tests.
    bool hasPainting() const { return bool(texA_.cold); }
    const QString& timeA() const { return timeA_; }
    const QString& timeB() const { return timeB_; }
    float blend() const { return blend_; }
    bool isFading() const { return bool(texB_.cold); }
    float light() const { return light_; }
    int shownLogs() const { return pile_.shown; }
    // The painted log that a log dropped into the fire now becomes: the next one of the pile.
    int landingLog() const;
    const RoomLogPile& logPile() const { return pile_; }
    const std::vector<float>& crackles() const { return crackleAt_; }
    std::array<float, 4> tintA() const { return tintA_; }
    std::array<float, 4> tintB() const { return tintB_; }
    std::optional<std::array<double, 3>> referenceAverage() const { return referenceAvg_; }
    int loadedLogPictures() const { return int(logTex_.size()); }
    // The texture of a loaded log picture (0 ≤ i < loadedLogPictures()).
    const GpuTexturePtr& logPictureTexture(int i) const { return logTex_.at(std::size_t(i)); }
    bool hasGrate() const { return bool(grateTex_); }
    bool hasGlassMask() const { return bool(glassTex_); }
    const GpuTexturePtr& logNoiseTexture() const { return logNoiseTex_; }
    int logNoiseRows() const { return logNoiseRows_; }
    // Made on first use, remade when their size changes.
    const std::vector<GpuTexturePtr>& fireTargets() const { return fireLayer_.targets; }
    const GpuTexturePtr& snowCoverage()
    {
        uploadCoverage();
        return snowCov_;
    }

    // --- Rendering ------------------------------------------------------------------
    // The record of one frame for a drawable of that many pixels at that shader time;
    // nothing while no painting is shown.
    std::optional<RoomUniforms> uniforms(QSize drawableSize, float time) const;
    // Every pass of one frame, in order: the fire layer and the window coverage offscreen,
    // then on colour attachment 0 of `pass` (its load and store actions are set here) the
    // base, window, firebox, paper and top passes. The target is bgra8Unorm of the record's
    // drawable size. Neither presents nor commits.
    void encode(const GpuRenderPassDescriptor& pass, const GpuCommandBufferPtr& commands, RoomUniforms u);
    // The pipelines the next frames can draw with in the view's tier: those of its scene
    // (its window and fire, panes or none), of the fire burning or out, of the painting's
    // placement, and the papers' while any burn. In the economical tier, the passes of states
    // the room is not in or about to be in (a fade, the pile hovered, smoke, still parts the
    // processor cannot give) are left out until it is. A window links them before each frame;
    // the rest of the room's pipelines (another scene's, the other tier's) stay unlinked.
    std::vector<const LazyPipeline*> pipelinesToShow() const;
    // The painting as the base pass draws it unlit, by the processor: placed, snapped and
    // filtered as that pass does, without the fire, the weather behind the panes or the
    // matchbox. The fire's light rises from nothing over a room's first seconds, so this is
    // what the first frames show of the painting; a window shows it from its first exposure
    // until its first frame, which waits for the GPU's programs. Format_RGB32 of
    // drawableSize(); null without a painting, or once dropStill() let its source go.
    QImage stillPicture() const;
    // Lets go of the GPU's copies of the shown paintings that no draw read over a whole look
    // since the last (GpuTexture::park): in a plain room the processor gives the kept frame
    // its painting from the light terms, so they go unread while the room stays plain (16 MB
    // at 1920 x 1080). The next draw that reads one decodes it again from its file first
    // (a hover of the pile, a cross-fade, the full tier). A window calls this now and then;
    // gives how many it let go. Never during a cross-fade.
    int letGoOfUnreadPaintings();
    // Whether a shown painting's texels are let go now, and how many times one was given
    // again (for measurements and tests).
    bool paintingParked() const;
    int paintingRefills() const { return *paintingRefills_; }
    // Lets go of the decoded painting the still is drawn from (15 MB for 2560 x 1440).
    void dropStill() { stillSource_ = QImage(); }
    bool hasStill() const { return !stillSource_.isNull(); }
    // Bakes the log noise and loads what else waits (see the constructor); nothing otherwise.
    void finishLoading();
    // The painted logs as drawn this frame, in drawing order.
    std::vector<LogLayerGPU> logLayers(Float4 fireboxPx, float scale) const;
    // Burn-away 0…1 of the top log.
    float topBurn() const;
    // The shader clock now: the clock's seconds since the view was made, wrapped at 3600.
    float shaderTime() const;
    // The frame driver for a window: advances by the time since the last frame (at most
    // 0.25 s), encodes into the drawable, presents and commits without waiting. False when
    // the frame was skipped (no drawable, no command buffer or no painting).
    bool draw(const GpuDrawablePtr& drawable);

    // --- The view's own frame (windows) -------------------------------------------------
    // Moves the view on by the clock's time since the last frame (at most 0.25 s).
    void step();
    // Renders into the view's own frame (bgra8Unorm of drawableSize()) what changed since
    // the last call, into `commands` (neither presents nor commits), and gives the
    // rectangles redrawn in drawable pixels: the whole frame the first time, after
    // invalidate() and when the size changed. Nothing without a painting. Call step()
    // first.
    std::optional<std::vector<QRect>> renderFrame(const GpuCommandBufferPtr& commands);
    // The frame renderFrame() keeps; none before the first.
    const GpuTexturePtr& frameTexture()
    {
        keepPanes();
        return kept_.texture;
    }
    // The same without the panes left out of it for the window (panesForWindow).
    const GpuTexturePtr& frameTextureAsIs() const { return kept_.texture; }
    // Whether renderFrame() may leave the panes it composes on the CPU out of the kept frame,
    // for a window that takes its frames as pixels to be given them straight (writePanes):
    // neither sent to the GPU nor read back from it.
    void setPanesForWindow(bool on) { paneTerms_.forWindow = on; }
    // The panes the last renderFrame() left out of the kept frame (drawable pixels).
    const QRegion& panesForWindow() const { return paneTerms_.fresh; }
    // Writes those panes (a region within them) into a frame's pixels (B, G, R, A, top row
    // first, bytesPerRow apart, of the drawable's size).
    void writePanes(std::uint8_t* pixels, std::size_t bytesPerRow, const QRegion& region) const;
    // Puts every pane left out into the kept frame.
    void keepPanes();
    // The next renderFrame() redraws everything (with the light it holds).
    void invalidate() { kept_.valid = false; }
    // The room's light as the kept frame shows it: the firelight on the painting, held in
    // steps. In a plain frame (no cross-fade, no basket highlight, a fireplace) the held
    // light follows the fire lightStepsPerSecond times a second, on the snow's steps: a
    // light step draws the painting again only where the change reaches a whole 8-bit step
    // (by how far the lit painting lies from the cold one there, and the spill's reach), and
    // the panes and the matchbox, which show the light too. Otherwise the whole room is drawn
    // again, at most fullRedrawsPerSecond times a second, at once when a cross-fade starts
    // or ends, the highlight changes or the size changes. Every frame draws what moves: the
    // fire, the panes, papers, what is dragged. A light step covers most of the painting
    // (its lit picture lies far from the cold one nearly everywhere): in a plain room the
    // painting and the panes' still layer take the new light on the CPU from the painting's
    // light terms (a few ms at 1920 x 1080, where the pass on a software rasteriser took
    // about 40), so the light moves on a dozen times a second.
    static constexpr double lightStepsPerSecond = 12;
    static constexpr double fullRedrawsPerSecond = 4;
    static constexpr float lightStep = 1.0f / 96;    // of the light on the painting, 0…1
    static constexpr float spillStep = 1.0f / 48;    // of the light's spill flicker
    static constexpr float blendStep = 1.0f / 64;    // of a cross-fade
    static constexpr float frostStep = 1.0f / 128;   // of the frost on the panes
    // How often the logs and the firebox's walls are drawn again into their layers while
    // the fire burns (the logs' glow pulses slowly, the walls follow the fire's light);
    // every frame while the logs drop in or fade, and with every whole redraw.
    static constexpr double logsLayerPerSecond = 6;
    // The snow behind the panes moves snowStepsPerSecond times a second (rain at every
    // frame): the flakes are soft and slow, and drawing them is a good part of a frame.
    static constexpr double snowStepsPerSecond = 12;
    // The clock the weather behind the panes is drawn at for a shader time.
    float windowWeatherTime(float time) const;
    // Whole-room redraws and light steps so far (for measurements and tests).
    int fullRedraws() const { return kept_.wholeRedraws; }
    int lightSteps() const { return hold_.steps; }
    // Whether the painting's light comes from its terms, on the CPU (for measurements and
    // tests): in a plain room while the fire lights it, once the terms are made.
    bool lightFromTerms() const { return lightTerms_.ready && lightTerms_.key.size == drawableSize_; }
    // What the terms keep, in bytes.
    std::size_t lightTermsBytes() const;
    // Whether the light compose may use the processor's wider vectors where it has them; both
    // ways give the same bytes (tests compare them).
    static bool& wideLightCompose();
    // Whether the kept frame's opening is composed on the CPU where it can be (true); the GPU
    // draws the same picture within a step (tests compare them).
    static bool& fireOnProcessor();
    // Whether the opening is composed two pixels at a time where the processor has the
    // wider vectors; both ways give the same bytes (tests compare them).
    static bool& wideFireCompose();
    // Whether the opening's still parts keep on the CPU what has not changed since they were
    // last made (true): the room under the opening between light steps, and the logs layer's
    // copy outside where its pieces lie; or are made and read whole at every redraw. Both
    // give the same bytes (tests compare them).
    static bool& fireStillsKept();
    // Whether the logs layer is drawn in pieces, each with the logs over it (true), or whole
    // with every log; both give the same texels (tests compare them).
    static bool& logsInPieces();
    // The logs layer over the opening's box as last drawn (none before).
    const GpuTexturePtr& logsLayer() const { return firebox_.logs; }
    // Times the logs layer was drawn so far (for measurements).
    int logsLayerDraws() const { return firebox_.draws; }
    // The logs layer (of the opening's box, its pixels) in pieces, each with the logs whose
    // boxes hold it (bit i: logs[i]), for the first 32 logs (for measurements and tests).
    struct LogPiece {
        std::uint32_t logs = 0;
        QRegion region;
    };
    static std::vector<LogPiece> logPieces(const RoomUniforms& u, const QRect& box, const std::vector<LogLayerGPU>& logs);
    // The same for snowy panes (composePanes).
    static bool& panesOnProcessor();
    // Whether panes composed on the CPU while only the snow moves are composed only where a
    // flake lies now or lay the frame before (true), or whole; both give the same pixels
    // (tests compare them).
    static bool& panesWhereSnowMoves();
    // The economical tier's snow behind the panes placed on the processor (encodeWindowSnow).
    static bool& snowOnProcessor();
    // Frames whose panes were composed on the CPU so far (for measurements and tests).
    int panesComposed() const { return paneTerms_.frames; }
    // Frames whose opening was composed on the CPU so far (for measurements and tests).
    int firesComposed() const { return fireTerms_.frames; }
    // Times the opening's still parts (room and walls) were made on the CPU (the same), and
    // of those the times the room under the opening was made anew (the held light moved).
    int fireStillsComposed() const { return fireTerms_.stills; }
    int fireRoomsComposed() const { return fireTerms_.rooms; }
    // Side in drawable pixels of the tiles a light step draws again.
    static constexpr int lightTile = 32;
    // The record the kept frame was last drawn with (the light held in it).
    const std::optional<RoomUniforms>& frameUniforms() const { return kept_.uniforms; }

    // The fire layer's size in texels for a frame: the soft fire (flame bodies, smoke, haze)
    // at one texel per point in the full tier; in the economical one at one texel per two
    // drawable pixels, never finer than one per point. At least 8 x 8.
    static QSize fireLayerSize(const RoomUniforms& u, DrawTiers::Tier tier = DrawTiers::Tier::economical);

    // How the view draws: the full tier draws the whole room every frame with the live
    // light, the weather at every frame and the fire layer at one texel per point; the
    // economical tier is the kept frame above (DrawTiers::economies()). Economical until the
    // window chooses. A change redraws the whole frame.
    DrawTiers::Tier tier() const { return tier_; }
    void setTier(DrawTiers::Tier tier);
    // What a frame's cost depends on, for the window's tier chooser: the drawable size, the
    // room, whether the fire burns, whether a cross-fade runs.
    std::uint64_t costConditions() const;

    // Passes the benchmark switches off: "fire", "snow", "base", "window", "firebox".
    static QSet<QString>& benchSkip();

    // Mean colour of the fire opening in a painting (8 x 8 downscale of the crop), 0…1.
    static std::optional<std::array<double, 3>> fireboxAverage(const QString& path, const LayoutRect& firebox);
    static std::optional<std::array<double, 3>> fireboxAverage(const QImage& image, const LayoutRect& firebox);
    // The tint of a painting from its opening's mean colour against the day's reference.
    static std::array<float, 4> tintFrom(const std::array<double, 3>& average, const std::array<double, 3>& reference);

private:
    void updateDrawableSize();
    void loadLogs();
    void bakeLogNoise(int rows);
    std::optional<PaintingPair> loadPair(const QString& time);
    std::array<float, 4> tint(const QString& time) const;
    std::array<float, 4> tint(const QImage& cold) const;
    // What waits with `bakeLater` besides the log noise: the reference colour, the log
    // pictures, the first painting's textures and tint.
    void loadWaiting();
    bool encodeWindowSnow(const GpuCommandBufferPtr& commands, const QRect& boxPx, float scale, float time);
    GpuTexturePtr loadTexture(const QString& path) const;

    std::shared_ptr<const RoomScene> scene_;
    FireModel& model_;
    FireAudio* audio_;
    const Clock& clock_;

    PaintingPair texA_;
    PaintingPair texB_;
    std::array<float, 4> tintA_ { 1, 1, 1, 1 };
    std::array<float, 4> tintB_ { 1, 1, 1, 1 };
    std::optional<std::array<double, 3>> referenceAvg_;
    GpuTexturePtr emptyTex_;
    std::vector<GpuTexturePtr> logTex_;
    QSet<QString> unreadable_;   // paintings that failed to load, told once
    QImage stillSource_;         // the first cold painting as decoded, until the first frame
    // drawsRead() of texA_'s cold and lit textures at the last look (letGoOfUnreadPaintings).
    std::array<std::uint64_t, 2> paintingReads_ { ~std::uint64_t(0), ~std::uint64_t(0) };
    std::array<const GpuTexture*, 2> paintingLooked_ {};
    std::shared_ptr<int> paintingRefills_ = std::make_shared<int>(0);
    bool bakeLater_ = false;
    bool referenceWaits_ = false;  // referenceAvg_ not read yet
    bool firstPairWaits_ = false;  // texA_.lit and tintA_ not loaded yet
    bool coldWaits_ = false;       // nor texA_.cold: the first painting is stillSource_ alone
    bool logsWait_ = false;        // the log pictures, grate and glass mask not loaded yet
    int bakeRows_ = 0;           // log noise rows waiting for finishLoading()
    GpuTexturePtr grateTex_;
    GpuTexturePtr glassTex_;
    GpuTexturePtr logNoiseTex_;
    int logNoiseRows_ = 1;
    GpuTexturePtr snowCov_;
    bool coverageOnCpu_ = false;   // the coverage was placed on the processor: paneTerms_ holds it
    bool coverageSent_ = true;     // and snowCov_ holds it too (only a GPU pass reads it there)
    // Sends the coverage placed on the processor to snowCov_, for a pass that reads it.
    void uploadCoverage();
    RoomLogPile pile_;
    QString timeA_;
    QString timeB_;
    float blend_ = 0;
    QSizeF imageSize_ { 16, 9 };
    QSizeF frame_;
    double backing_ = 2;
    QSize drawableSize_;
    Drag drag_ = Drag::none;
    QPointF dragPos_;
    PaperBurns burns_;
    std::vector<float> crackleAt_;
    bool matchLit_ = false;
    QPointF strikeStart_;
    float burst_ = 0;
    float light_ = 0;
    Hit hover_ = Hit::none;
    double t0_;
    double lastFrame_;
    // --- The frame (RoomViewFrame.cpp) ---------------------------------------------------
    // Where the parts of one frame lie, in drawable pixels, and the records they are drawn
    // with: both frame paths start from it.
    struct FrameParts {
        std::vector<Float4> panes;        // the used panes
        std::vector<LogLayerGPU> logs;    // the painted logs in drawing order
        std::vector<Float4> sparks;
        QRect drawable, fire, window;
        std::vector<QRect> paneRects;     // each pane within the window box
        QRegion paneArea;                 // their union
        QRect top;                        // the matchbox and what the pointer carries
        std::vector<QRect> moving;        // what the pointer carries and the papers
    };
    // The parts of the frame of record u; sets the record's log and spark counts.
    FrameParts frameParts(RoomUniforms& u) const;
    // The pipelines a pass draws the window and the firebox with in this room.
    const GpuPipelinePtr& windowPipeline() const;
    const GpuPipelinePtr& firePipeline() const;
    // The frame's records (buffers 0 to 3, each list at least one entry) and textures 0 to 14.
    void bindFrame(GpuRenderEncoder& encoder, const RoomUniforms& u, const FrameParts& parts, bool coverage) const;
    void encodePapers(GpuRenderEncoder& encoder, const RoomUniforms& u) const;

    // The economical tier's caches, each with its own rule for when it is drawn again.
    // The kept frame: what the window shows, drawn again where something moved.
    struct KeptFrame {
        GpuTexturePtr texture;
        bool valid = false;
        std::optional<RoomUniforms> uniforms;   // the record it was last drawn with
        std::vector<QRect> lastMoving;          // FrameParts::moving as last drawn
        QRegion moved;                          // where it is and where it was, this frame
        int wholeRedraws = 0;
    };
    KeptFrame kept_;
    // The light on the painting as the kept frame holds it, quantised.
    struct HeldLight {
        float light = -1;    // saturate(light · flicker) as the frame shows it
        float spill = 0;     // the spill's flicker
        float blend = 0;
        float hover = 0;
        bool fading = false;
        bool operator==(const HeldLight&) const = default;
    };
    struct LightHold {
        HeldLight held;
        bool set = false;
        double lastWhole = -1e9;   // the clock's time of the last whole redraw
        double stepIndex = -1;     // the light step (of the shader clock) last taken
        int steps = 0;
    };
    LightHold hold_;
    // What the kept frame does this frame.
    enum class Redraw { moving, lightStep, whole };
    // Where the firelight can move the painting, per tile of the drawable, and the light
    // each tile's painting was drawn with (an interval: a tile drawn again in part holds both).
    struct LightTiles {
        QString time;          // the painting (time of day) and drawable size they are for
        QSize size;
        int columns = 0, rows = 0;
        std::vector<float> reach;     // largest difference of a channel, lit against cold, 0…1
        // The same from the light terms the processor composes from, byte for byte (no
        // margin); empty until they are read.
        std::vector<float> termsReach;
        std::vector<float> spill;     // largest falloff of the spill in the tile, 0…1
        std::vector<std::array<float, 4>> drawn;   // light low, high; light · flicker low, high
    };
    LightTiles lightTiles_;
    // Makes the tiles for the painting shown and the drawable size (false when they cannot
    // be made: the light step then draws the whole painting).
    bool prepareLightTiles(const RoomUniforms& u);
    // The tiles a light step to the held light must draw again (whole pixels of the drawable):
    // per row of tiles one span over them, or with runs each run of them.
    QRegion lightRegion(const RoomUniforms& u, bool runs = false);
    // Records the held light as drawn over the region's tiles (in part unless whole).
    void lightDrawn(const RoomUniforms& u, const QRegion& base, bool whole);
    // The painting's light, per colour byte of the frame (B, G, R of each pixel; its alpha
    // is opaque): the cold and lit painting, read back once per painting and size from the
    // GPU's own pass (roomLightTerms), and the spill's falloff, a column factor times a row
    // factor; so the kept frame's painting takes a new light on the CPU, a few multiply-adds
    // per byte, where a pass on a software rasteriser costs many times more a pixel. Two
    // bytes a colour byte. Plain rooms only.
    struct LightTerms {
        struct Key {
            QString time;
            QSize size;
            // The opening, the painting's origin and size, the art pixel grid (px).
            std::array<float, 12> layout {};
            bool exact = false;
            bool operator==(const Key&) const = default;
        };
        Key key;
        bool ready = false;
        bool failed = false;   // not made for this key: the GPU draws the painting
        std::vector<std::uint8_t> cold, lit;
        std::vector<float> fallX, fallY;   // the spill's falloff: of the column (per colour byte) times of the row
        std::vector<std::uint8_t> scratch;   // rows of the frame on their way to the GPU
        std::vector<std::uint8_t> row;       // one row's colour bytes
        // The cold painting over the opening's box (R, G, B a pixel, 16-bit fractions) as the
        // terms pass read it, finer than bytes: the walls take up to three times it.
        QRect fireBox;
        std::vector<std::uint16_t> fireCold;
    };
    LightTerms lightTerms_;
    // Whether the painting lies pixel on pixel on the drawable (the exact passes read texels).
    bool paintingExact(const RoomUniforms& u) const;
    // Makes the terms for this painting, size and layout (at once, waiting for the GPU);
    // false when they cannot be made.
    bool prepareLightTerms(const RoomUniforms& u);
    // Whether the kept frame's painting takes the held light from the terms (a plain room
    // lit by the fire, the terms made).
    bool lightComposed(const RoomUniforms& u);
    // One row of n pixels of the painting with the held light from the terms, from pixel
    // (x, y): the frame's bytes (B, G, R, A).
    void litRow(std::size_t x, std::size_t y, std::size_t n, std::uint8_t* out);
    // Gives the kept frame's painting the held light over the region, from the terms.
    void composeLight(const QRegion& region);
    // Gives the panes' still layer (over the window box) the held light from the terms over
    // the panes (the only parts of the layer read), keeping how far inside a pane each pixel
    // lies; false when it cannot (the GPU draws it).
    bool relightPanes(const QRect& window, const std::vector<QRect>& panes);
    // The panes' still parts (the painting under them with the held light, the frost's cover
    // or a rainy pane's condensation).
    struct PaneLayer {
        std::array<GpuTexturePtr, 2> still;
        bool valid = false;
        float frost = -1;           // the frost held, in steps
        float weatherTime = -1;     // the weather's clock the panes were last drawn at
        bool lightMoved = false;    // a light step since the layer was drawn
        bool frostMoved = false;    // a step of the frost since
        bool drawnSinceRead = true; // drawn or relit since the CPU's copy was read
        bool frostSinceRead = false; // the frost's layer alone drawn since
        // Panes relit in the CPU's copy alone (the layer coordinates): while the panes are
        // composed on the CPU nothing reads the GPU's layer, so it is sent only before a
        // pass reads it (uploadPaneLayer).
        std::vector<QRect> unsent;
        std::vector<qfloat16> inside;   // how far inside a pane (the layer's alpha), once read
        std::vector<qfloat16> upload;
    };
    PaneLayer paneLayer_;
    // Sends the panes relit in the CPU's copy alone to the GPU's layer, as relightPanes would
    // have sent them.
    void uploadPaneLayer();
    // The opening's still parts: the logs, and the painting and walls under the fire.
    struct FireboxLayers {
        GpuTexturePtr logs;
        std::array<GpuTexturePtr, 2> still;
        double lastDrawn = -1e9;
        bool drawnSinceRead = true;   // drawn again since the CPU's copy was read
        bool stillByGpu = true;       // and the still parts by the GPU's pass
        bool composedOnCpu = false;   // the last frame that redrew the opening composed it on the CPU
        int draws = 0;                // times the logs layer was drawn
        // Where the logs layer may hold texels that are not empty, once known.
        QRegion logsDrawn;
        bool logsKnown = false;
    };
    FireboxLayers firebox_;
    // The opening composed on the CPU (a fireplace, plain room, no art pixel grid): the still
    // parts read back each time they are drawn again, per pixel of the opening's box, and
    // the fire layer read back each frame; the coal bed and the sparks stay on the GPU.
    // A pass of the software rasteriser over the opening reads seven textures a pixel; the
    // CPU's chain of overs over the same values costs a fraction. The layers are kept as the
    // GPU drew them (half floats, four a pixel) and widened a row at a time as it is composed.
    using V4 = float __attribute__((vector_size(16)));
    struct FireTerms {
        QRect box;
        bool ready = false;
        std::vector<qfloat16> room;    // per pixel: room R, G, B, how much the opening shows
        std::vector<qfloat16> walls;   // per pixel: walls R, G, B, grate
        std::vector<qfloat16> logs;    // the logs layer, premultiplied
        std::vector<float> glow;     // the coal bed's glow around it, per unit of heat
        std::array<float, 6> glowKey {};
        std::vector<qfloat16> half;  // read-back scratch
        std::vector<float> back;     // the fire layer as read: back (half floats), front and smoke (bytes)
        std::vector<std::uint8_t> front, smoke;
        std::vector<V4> layer;       // the fire layer per texel: back, front, smoke
        std::vector<V4> wide;        // one row of the room, walls and logs, widened
        std::vector<std::uint8_t> out;   // rows on their way to the kept frame
        int frames = 0;
        // The opening's shape (box, place, scale, arch) that the alphas of room and walls
        // (how much the opening shows, the grate) were read for: they stay while it does.
        std::array<float, 9> shape {};
        bool shapeKnown = false;
        int stills = 0;               // still parts made here rather than drawn
        // What the room in `room` and still[0] was last made here for: it holds only the
        // held light, so the redraws between light steps make the walls alone.
        struct RoomMade {
            LightTerms::Key terms;
            float light = -1, spill = -1;
            QRect box;
            const GpuTexture* texture = nullptr;
            bool operator==(const RoomMade&) const = default;
        };
        std::optional<RoomMade> roomMade;
        int rooms = 0;                // times that room was made (for measurements and tests)
        // The part of the box the logs layer was last read back over; zeros elsewhere.
        QRect logsRead;
    };
    FireTerms fireTerms_;
    // The opening's still parts made on the CPU where the painting takes its light from the
    // terms and the shape is known: the room with the held light, and the walls lit by the
    // fire, a few multiply-adds a pixel from the cold painting; uploaded for the GPU's passes
    // too. False when it cannot (the GPU draws them).
    bool composeFireStill(const RoomUniforms& u, const QRect& box);
    static std::array<float, 9> fireShape(const RoomUniforms& u, const QRect& box);
    // The snowy panes composed on the CPU (no art pixel grid): their still parts read back
    // when drawn again or relit, the snow's coverage each time the panes are drawn, and
    // roomPaneCompose run here over the panes. The still parts are fractions 0…1, kept in
    // 16 bits: within a 65535th of the half floats read, far below an 8-bit step.
    struct PaneTerms {
        QRect window;
        bool ready = false;
        std::vector<std::array<std::uint16_t, 4>> still;   // per pixel of the window box: painting R, G, B, how far inside a pane
        std::vector<std::uint16_t> frost;                   // the frost's cover
        std::vector<std::uint32_t> plain;   // each pixel's colour with no flake behind it
        QRegion plainDone;                  // where plain holds it (drawable pixels)
        bool plainReady = false;
        std::vector<qfloat16> half;     // a band of rows read back
        std::vector<float> values;
        std::vector<std::uint8_t> coverage;
        std::vector<std::uint8_t> out;
        int frames = 0;
        // Panes for the window (setPanesForWindow): composed into shown (the window box's
        // pixels), those not yet in the kept frame, those of the last frame.
        bool forWindow = false;
        std::vector<std::uint32_t> shown;
        QRegion pending, fresh;
        // Where the kept frame holds the panes as last composed with the still parts as they
        // are (the pending ones once put). Whether each tile of the coverage box
        // (paneTileWidth x paneTileHeight pixels) had a flake at that compose; the same now.
        QRegion current;
        std::vector<std::uint8_t> flakes, flakesNow;
    };
    PaneTerms paneTerms_;
    // Sixteen pixels wide: a tile's row is one test of the coverage.
    static constexpr int paneTileWidth = 16, paneTileHeight = 4;
    // Draws the panes over the region (within window, the window box) into the kept frame;
    // false when it cannot (the GPU draws them). When only the snow moved (snowOnly) and the
    // panes there are as last composed, only the tiles where a flake lies now or lay then
    // change, and the region becomes those with `over` (what else moved over the panes).
    bool composePanes(const RoomUniforms& u, const QRect& window, QRegion& region, bool snowOnly, const QRegion& over);
    // The panes drawn some other way than composePanes: none are as last composed.
    void panesDrawnElsewhere() { paneTerms_.current = QRegion(); }
    // Draws the opening over the region (within box, the opening's) into the kept frame from
    // the terms, this frame's fire layer and its sparks; false when it cannot (the GPU draws it).
    bool composeFire(const RoomUniforms& u, const QRect& box, const QRegion& region, const std::vector<Float4>& sparks);
    bool readFireTerms(const RoomUniforms& u, const QRect& box);
    // The soft fire (flame bodies, smoke, haze), three targets; known empty when clear.
    struct FireLayer {
        std::vector<GpuTexturePtr> targets;
        bool clear = false;
    };
    FireLayer fireLayer_;
    DrawTiers::Tier tier_ = DrawTiers::Tier::economical;

    // The kept frame's texture at the drawable size, made anew (and invalid) when it changed.
    bool keepFrameTexture();
    // The full tier: every pass over the whole frame.
    std::vector<QRect> renderWhole(const GpuCommandBufferPtr& commands, const RoomUniforms& u);
    // Holds the light and the frost in u as the kept frame shows them, and says what the
    // frame draws again.
    Redraw holdFrameLight(RoomUniforms& u);
    HeldLight lightKey(const RoomUniforms& u) const;
    void applyHeld(RoomUniforms& u, const HeldLight& h) const;
    // A light step over more than this share of the room draws it whole.
    static constexpr double wholeShare = 0.5;
    // What the kept frame draws again; a light step over most of the room becomes whole.
    QRegion keptDirty(const RoomUniforms& u, const FrameParts& parts, Redraw& redraw);
    bool fireboxMoves() const;
    // The kept frame's offscreen layers, then its pass over the region.
    struct KeptLayers {
        bool coverage = false;
        bool logsReady = false;
    };
    // Which cheaper variants the kept frame may draw with: only where the frame is plain.
    struct Variants {
        bool plain = false;       // no cross-fade, no basket highlight, a fireplace
        bool plainPanes = false;  // and snow or nothing behind panes that share no pixels
        bool plainRain = false;   // and rain behind panes that share no pixels
    };
    Variants keptVariants(const FrameParts& parts) const;
    bool plainRoom(const HeldLight& h) const;
    // Whether the fire layer's frames are about to draw smoke: its own test, from a little
    // before the smoke shows.
    static bool smokeNear(const RoomUniforms& u);
    // Whether no two of the layout's panes can overlap once placed (the kept frame's own
    // pane passes then draw them).
    bool panesApart(const RoomLayout& layout) const;
    // The dirty region cut by the passes that draw it.
    struct KeptRegions {
        QRegion all, fire, panes, base;
    };
    static KeptRegions keptRegions(const QRegion& dirty, const FrameParts& parts);
    std::optional<KeptLayers> encodeKeptLayers(const GpuCommandBufferPtr& commands, RoomUniforms& u, const FrameParts& parts,
                                               const KeptRegions& regions, const RoomExtraU& extra, Variants variants);
    // baseDrawn: the painting is in the frame already (composeLight); fireDrawn: the opening
    // but for its coal bed too (composeFire); panesDrawn: the panes (composePanes).
    bool encodeKeptPass(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const FrameParts& parts,
                        const KeptRegions& regions, const RoomExtraU& extra, bool whole, Variants variants,
                        const KeptLayers& layers, bool baseDrawn, bool fireDrawn, bool panesDrawn);
    // Where the coal bed itself can show (the rest of it is its glow), in drawable pixels.
    static QRegion bedRegion(const RoomUniforms& u);
    bool encodePaneStill(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const FrameParts& parts,
                         const RoomExtraU& extra);
    // The frost's layer alone, where only the frost moved a step.
    bool encodePaneFrost(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const FrameParts& parts,
                         const RoomExtraU& extra);
    static void drawEachPane(GpuRenderEncoder& encoder, const FrameParts& parts, const RoomExtraU& extra);
    void encodeFireLayer(const GpuCommandBufferPtr& commands, const RoomUniforms& u);
    // The fire layer's three targets at that size, made anew when the size changed (then true).
    bool makeFireTargets(QSize size);
    // The paintings, logs, grate, glass, fire layer, noise and snow coverage in slots 0 to 14,
    // as both drawing paths bind them.
    void bindRoomTextures(GpuRenderEncoder& encoder, bool coverage) const;
    bool encodeFireStill(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const RoomExtraU& extra,
                         const QRect& box, const std::vector<LogLayerGPU>& logs);
    BurnServices* burnServices_ = nullptr;
    std::mt19937 random_ { std::random_device {}() };
    // Queued steps hold this weakly: a view that has gone is left alone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    void startBurning(const QStringList& files, QPointF at, bool toTrash);
};
