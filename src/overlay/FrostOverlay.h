#pragma once

#include "fireplace/Declarations.h"
#include "overlay/FireflyField.h"
#include "overlay/FlakeSprites.h"
#include "overlay/FrostRenderer.h"
#include "overlay/LeafField.h"
#include "overlay/OverlayDamage.h"
#include "overlay/SnowField.h"
#include "overlay/SnowRenderer.h"
#include "overlay/WindowSurfaces.h"
#include "platform/Screens.h"
#include "shaders/DrawTiers.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class DesktopEvents;
class GPU;
class GpuSurface;

// What a FrostView draws with; empty members take the program's own (GPU::shared(), the
// media clock, the system's random source). Tests and measurements give their own.
struct FrostViewServices {
    const GPU* gpu = nullptr;
    const Clock* clock = nullptr;
    std::shared_ptr<ParticleRandom> random;
    // The sprite atlas of a leaf style's file name (LeafField::loadAtlas).
    std::function<GpuTexturePtr(const QString&)> loadAtlas;
};

// The content of one screen overlay: every frame it draws the cold on the glass (frost or
// mist, FrostRenderer) and over it the one particle effect of the season (snow on window
// edges, autumn leaves, cherry petals or fireflies), through the shared particle renderer. The controller's tick writes its
// inputs, its frame rate and its pause; its pointer poll wipes the frost through renderer()
// and decides when the window takes the mouse for a snowball. Geometry in view points,
// origin at the top left of the screen, y down. Main thread only.
class FrostView final : public QObject {
    Q_OBJECT
public:
    using Services = FrostViewServices;

    // A view of `sizePt` points. It draws into `window` when one is given (made before the
    // window is shown); without one it draws only through encodeFrame().
    FrostView(QSizeF sizePt, QWindow* window = nullptr, Services services = {});
    ~FrostView() override;

    // --- Set by the tick.
    // How far the cold has crept onto the glass: the fire's frost or mist level (0 to about
    // 2.45), 0 while the frost switch is off.
    float level = 0;
    // The firelight on this screen (0: the fire is not on it), where it is (view points),
    // and whether it may be drawn without flicker (the slow idle rates).
    float glow = 0;
    QPointF glowPos { -9999, -9999 };
    bool steadyGlow = false;
    // Condensation rather than ice crystals.
    bool misty = false;
    // How hard it snows (the rate of leaves and petals), the user's amount (a multiplier for
    // all of them), the snow's melt rate and how many fireflies.
    float snowRate = 0;
    float amount = 1;
    float snowMelt = 0;
    float fireflyAmount = 0;
    // The edges particles settle on (WindowSurfaces::surfaces for this screen).
    std::vector<SnowSurface> surfaces;

    // The particle effect. A new one drops the particles the others left: the snow is
    // cleared, the leaf, petal and firefly fields go (made afresh, empty, when their effect
    // is next drawn).
    ScreenEffect effect() const { return effect_; }
    void setEffect(ScreenEffect effect);

    // Whether the effect has anything to draw or to make: the tick fetches the window list,
    // chooses the frame rate and pauses idle views by it.
    bool snowActive() const;

    // --- The parts.
    // Made by the first frame, and again whenever the drawable's pixel size changes (which
    // drops the wipes); null before. The pointer poll wipes through it, the tick refreezes.
    FrostRenderer* renderer() const { return renderer_.get(); }
    SnowField& snow() { return snow_; }
    const SnowField& snow() const { return snow_; }
    // The autumn leaves, the cherry petals and the fireflies: made by the first frame of
    // their effect, null otherwise.
    LeafField* leaves() const { return leaves_.get(); }
    LeafField* petals() const { return petals_.get(); }
    FireflyField* fireflies() const { return fireflies_.get(); }
    SnowRenderer& snowRenderer() { return snowRenderer_; }
    // This screen's frost seed (0 ... 50), handed to every renderer the view makes.
    float seed() const { return seed_; }
    QSizeF sizePt() const { return sizePt_; }

    // --- Drawing.
    // Links what the view draws with, before its window first shows (the window does).
    void linkPipelines();
    // Media time of the last frame that was drawn (the tick's watchdog reads it).
    double lastDraw() const { return lastDraw_; }
    // The display timer: frames at the preferred rate while not paused and in a window that
    // shows.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    int preferredFramesPerSecond() const { return fps_; }
    void setPreferredFramesPerSecond(int fps);
    // One frame into the window; skipped (nothing stepped) without a drawable or a command
    // buffer, and with a drawable of no size nothing is drawn.
    void draw();
    // The next draw() redraws the whole window (it may have lost what it showed).
    void redrawAll() { kept_.frame = nullptr; }
    // One frame into `pass` (colour attachment 0: a bgra8Unorm target) on `commandBuffer`:
    // steps the effect by the time since the last frame and encodes frost and particles.
    // The caller commits. pointsWide: the view's width in points (the target's pixels per
    // point follow from it); 0 takes sizePt().
    void encodeFrame(const GpuRenderPassDescriptor& pass, GpuCommandBuffer& commandBuffer, double pointsWide = 0);
    // Steps the effect's particles by dt seconds (each field takes at most 0.1), making its
    // field first when it has none; gives what draws them. Each frame does this once.
    OverlayParticles* stepParticles(float dt);
    // One frame into `frame`, a bgra8Unorm render target this view draws every frame into
    // and that holds the last frame it drew (its own, or a fresh texture: then the whole of
    // it is drawn): steps the effect like encodeFrame() but redraws only where something may
    // have changed, and gives those rectangles (pixels) in `damage`, empty when the frame
    // is unchanged. In the full tier the frame then holds what encodeFrame() would have
    // drawn. The economical tier keeps the snow lying on edges in a layer of its own (the
    // frost layer with the caps drawn over it) and draws only what moves over that: the
    // lying snow is drawn again every layerRefresh seconds (its glints twinkle slowly), at
    // once when a column's height moved by more than lyingTolerance (a snowball scooping,
    // a chunk landing), when a pile is cut, hidden, moved or gone, where the frost layer
    // changed over it, and every frame while it melts fast (settledMelt). Falling snow
    // then passes over the caps rather than under them, and between the redraws the caps
    // lag what has landed by at most that tolerance; the tier's whole frames (encodeFrame())
    // show the same. The caller commits, and presents the rectangles.
    void encodeKept(const GpuTexturePtr& frame, GpuCommandBuffer& commandBuffer, std::vector<GpuRegion>& damage,
                    double pointsWide = 0);
    // For a frame that goes into its window as pixels (the window path sets it): the
    // economical tier's kept frames then leave falling flakes out of `frame` when they are
    // all plain flakes and place them on the processor instead (FlakeSprites), for
    // paintSprites() to draw over the frame's pixels once they are read back. Off: the
    // pipeline draws them.
    void setSpritesForPixels(bool on) { spritesForPixels_ = on; }
    // Whether the last encodeKept() left the flakes to paintSprites().
    bool spritesPlaced() const { return spritesPlaced_; }
    std::size_t spriteCount() const { return spritesPlaced_ && sprites_ ? sprites_->count() : 0; }
    // With sprites for pixels (the window path sets it once its frames go in as pixels): a
    // kept frame whose flakes are all placed is composed on the processor entirely. The
    // view keeps a copy in memory of the layer its frames are drawn over, read back only
    // where that layer changed; composePixels() brings the copy up to date, copies it into
    // the window's pixels where the layer actually changed and where the flakes were and
    // are (their sprites' pixels), and paints the flakes; `frame` is left as it was. Where
    // the layer moved by no more than one level the window keeps what it shows (and the
    // copy with it), so what shows stays within a level of the layer. A copy of those few
    // pixels costs far less on a software rasteriser than a blit and a read-back of every
    // damaged tile each frame, and the window system composites fewer pixels.
    void setComposeOnProcessor(bool on) { composeOnProcessor_ = on; }
    // Whether the last encodeKept() left its frame to composePixels() (its damage then
    // bounds what may change, but for the glints it paints: glintsPainted()), until
    // composePixels() takes it.
    bool composedOnProcessor() const { return composed_; }
    // Writes the frame the last encodeKept() left to the processor over `pixels` (B, G, R,
    // A premultiplied, top row first, holding the frame before) and gives the rectangles
    // it wrote; once per such frame, after its command buffer completed. Nothing otherwise.
    std::vector<QRect> composePixels(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size);
    // Whether the ice glints of the composed frames are painted on the processor now (see
    // FrostRenderer::paintsGlints): the frost layer then draws them only under the caps.
    bool glintsPainted() const { return glints_.behind; }
    // Draws the flakes the last encodeKept() placed over the frame's pixels (B, G, R, A
    // premultiplied, top row first, as read back from its frame); nothing when it placed
    // none or composed the frame on the processor.
    void paintSprites(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size) const;
    // The full tier composes the frost layer whenever what it shows moved (the level, the
    // glow, the flicker, the glints' twinkle) and draws lying snow every frame; the
    // economical tier holds them at the slow rates below and redraws the firelight only on
    // the tiles where it moved by a whole 8-bit step (DrawTiers::economies()). draw() chooses
    // from what full frames cost (VELMORA_DRAW_TIER forces one); setTier() forces one for
    // frames drawn from now on (tests, measurements). Economical until draw() chooses.
    DrawTiers::Tier tier() const { return tier_; }
    void setTier(DrawTiers::Tier tier);
    const DrawTiers::TierChooser& tierChooser() const { return chooser_; }

    // Frames drawn by draw() so far (stepped, whether or not anything changed), and of
    // those the ones that changed something and were presented.
    long framesDrawn() const { return framesDrawn_; }
    // Whether it holds a frame texture of its window's size (made by the first frame drawn).
    bool holdsFrame() const { return bool(frame_); }
    long framesPresented() const { return framesPresented_; }
    // Rectangles and pixels draw() has put into the window so far.
    std::size_t presentedRects() const { return presentedRects_; }
    std::size_t presentedPixels() const { return presentedPixels_; }
    // Pixels the last frame of draw() or encodeKept() redrew.
    std::size_t lastDamagePixels() const { return lastDamagePixels_; }
    std::size_t lastDamageRegions() const { return lastDamageRegions_; }

    // --- Snowballs. View points; time stamps in seconds of the event clock.
    // A press: picks up a ball where the snow lies deeper than 1.5 points (effect snow, no
    // ball held yet) and unpauses the view; false when nothing was picked up (the window
    // should ignore the mouse again).
    bool mouseDown(QPointF at, double time);
    void mouseDragged(QPointF at, double time);
    void mouseUp(QPointF at, double time);

    // The frost layer of the last composition, kept while the frost shows: frames copy it
    // and draw the particles over it. Composed again at once when the style, the fire's
    // place, whether there is cold or glow, the wipes or the pixel size change; otherwise at
    // most every layerRefresh seconds (layerFlickerRefresh while the firelight flickers),
    // and only when the level, the glow or the flicker moved or ice glints twinkle. The
    // composition is the costly part of a frame on a software rasteriser; the twinkle and
    // the flicker are slow enough for these rates.
    static constexpr double layerRefresh = 0.25;
    // How a kept frame's changed tiles become rectangles (OverlayDamage::regions): each
    // rectangle costs about as much in the copies and in the window system (a few
    // microseconds per rectangle, in both the program and the X server) as a few thousand
    // pixels, so rectangles are joined while that adds no more than joinSpare pixels.
    static constexpr int joinGap = 0;
    static constexpr int joinSpare = 512;
    // The melt rate below which lying snow counts as still (see encodeKept()).
    static constexpr float settledMelt = 1.0f;
    // How far (points) a column of lying snow may rise or fall before the economical tier
    // draws it again at once: a flake landing moves a column by a few tenths of a point.
    static constexpr float lyingTolerance = 1.0f;
    // Times the economical tier drew the lying snow into its layer.
    long lyingDraws() const { return lyingDraws_; }
    static constexpr double layerFlickerRefresh = 0.125;
    // How far a tile of the frost layer may lag a creeping level while the processor paints
    // its edge (composed frames) before the tile is drawn again.
    static constexpr float maxEdgeLag = 0.01f;
    const GpuTexturePtr& frostLayer() const { return frostLayer_; }
    // Compositions of the frost layer so far.
    long layerCompositions() const { return layerCompositions_; }
    // Tiles of the frost layer drawn again so far because the level crept.
    long levelTilesDrawn() const { return levelTilesDrawn_; }
    // Whether a layer composed with `kept` `since` seconds ago must be composed again for a
    // frame with `next` (wipesChanged: the wipe mask changed since).
    static bool layerStale(const FrostUniforms& kept, const FrostUniforms& next, double since, bool wipesChanged);

    // The shader clock handed to the frost and particle shaders: seconds since the view was
    // made, wrapped every hour so that single precision keeps its resolution on a desktop
    // left running for days.
    static float shaderTime(double sinceStart);
    // The glow's flicker at a shader time; 0.88 when steady.
    static float flicker(float time, bool steady);

private:
    // A frame, in the order drawn: stepFrame() moves the effect on; composeLayer() brings
    // the frost layer up to date (layerWork() is its cache policy); a whole frame then
    // copies the layer and draws the particles over it (drawWhole()); a kept frame brings
    // the economical tier's layer of lying snow up to date (keepLying(), its cache
    // policy), finds where the particles drawn over the layer lie (placeParticles()) and
    // draws them again with the layer under them only there (drawKept()).
    struct Frame {
        QSize pixels;
        double pointsWide = 0;
        double now = 0;
        float time = 0;
        OverlayParticles* particles = nullptr;
        FrostUniforms u {};
        QSizeF boundsPt() const;
    };
    // What the frost layer needs for a frame: nothing; the firelight redrawn where it moved
    // by a step; the glints; the wiped part, composed as it was; all of it (a new texture
    // when the size or the renderer changed).
    // level: of unlit ice, the level alone moved (and the time): only the tiles where that
    // moves a pixel by a whole 8-bit step since they were drawn (see composeLevel()).
    enum class LayerWork { none, firelight, glints, level, wipes, whole };

    const GPU& gpu();
    void ensureRenderer(QSize pixels, double pointsWide);
    FrostUniforms uniformsAt(float time) const;
    Frame stepFrame(QSize pixels, double pointsWide);
    void drawWhole(const Frame& f, const GpuRenderPassDescriptor& pass, GpuCommandBuffer& commandBuffer);
    // Writes the vertices of `part` of this frame's particles (drawn by drawKept()) and gives
    // the tiles they touch.
    OverlayDamage placeParticles(const Frame& f, SnowRenderer::Part part);
    // The economical tier's layer of lying snow brought up to date for the frame (see
    // encodeKept()); marks in `redraw` where frames drawn over it must change. False when
    // no layer texture can be had.
    bool keepLying(const Frame& f, const OverlayDamage& changed, GpuCommandBuffer& commandBuffer, OverlayDamage& redraw);
    // The column heights of the lying snow, piles in id order then the ground.
    void lyingHeights(std::vector<float>& out) const;
    // Whether any column of the snow effect holds snow (drawn or not).
    bool snowLies() const;
    // What frames are drawn over: the layer of lying snow while it holds some, else the
    // frost layer.
    const GpuTexturePtr& under() const;
    // particles: draw this frame's prepared particles over the layer (false: only the layer).
    bool drawKept(const GpuTexturePtr& frame, const GpuTexturePtr& under, const Frame& f,
                  const std::vector<GpuRegion>& rects, bool particles, GpuCommandBuffer& commandBuffer);
    // Appends to `damage` the pixels of the flakes' sprites of the frame before and of now
    // (clipped to the frame), pairs that lie close as one rectangle.
    static void spriteDamage(const std::vector<QRect>& before, const std::vector<QRect>& now, QSize pixels,
                             std::vector<GpuRegion>& damage);
    // Reads back under() where `changed` marks for the copy of it (all of it when the copy
    // does not hold what the window shows, or `fresh`: the whole frame is then composed);
    // false when it cannot be read.
    bool readUnder(const Frame& f, const OverlayDamage& changed, bool fresh, GpuCommandBuffer& commandBuffer);
    void chooseTier(QSize pixels);
    // Whether frostLayer_ is a layer of the current renderer's size.
    bool layerKept() const;
    LayerWork layerWork(const FrostUniforms& u, double now) const;
    // Composes frostLayer_ again when it must change for `u` (see layerStale); marks in
    // `changed` (a damage of the layer's size) where it may now differ. False when no layer
    // texture can be had.
    // paintGlints: the frame is composed on the processor, which may then paint the ice
    // glints itself (see glints_).
    bool composeLayer(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed,
                      bool paintGlints = false);
    // Draws the glints of the frost layer at its time where they lag it, on the tiles of
    // `within` (all of them without); gives the tiles drawn.
    OverlayDamage catchUpGlints(const OverlayDamage* within, GpuCommandBuffer& commandBuffer);
    // Paints the glints at the layer's time into the copy of the layer where it is a copy of
    // frost (not of caps), and marks in `moved` (a damage of twice the size) the pixels that
    // changed.
    void paintGlints(OverlayDamage& moved);
    // Paints the crisp edge of the layer's level into the copy of the layer, pixel by pixel,
    // on the tiles whose level lags it (all of them after a step of the level, else those
    // read back), beside the caps; marks in `moved` (a damage of twice the size) the
    // pixels that changed.
    void paintEdge(OverlayDamage& moved);
    // The 8-bit steps a pixel may move by per unit of level through the depth of the ice,
    // at fronts (level - pattern) from low to high.
    static float depthSteps(float low, float high);
    // Of ice, the glints alone; false when their reach is not known (then all of it).
    bool composeGlints(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed);
    // The layer with `c` where it may show; onlyWipes: only the wiped part changes.
    void composeArea(const FrostUniforms& c, GpuCommandBuffer& commandBuffer, OverlayDamage& changed, bool onlyWipes);
    // The economical tier's redraw of a layer whose firelight alone moved (strength or
    // flicker): only the tiles where it moved by a whole 8-bit step since they were drawn.
    void composeFirelight(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed);
    // The economical tier's redraw of unlit ice whose level crept (the cold growing or
    // thawing without a fire): only the tiles where a pixel may have moved by a whole 8-bit
    // step since the tile was drawn; tiles the ice covers deeply, or not at all, do not
    // change. The glints move on as in a glints-only redraw. False: not known (then whole).
    bool composeLevel(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed,
                      bool paintGlints);
    // Notes that the layer's tiles hold the firelight of `u` (a composition of all of it).
    void heldFirelight(const FrostUniforms& u);
    void useTier(DrawTiers::Tier tier);
    void updateTimer();

    Services services_;
    const Clock& clock_;
    QPointer<QWindow> window_;
    std::unique_ptr<GpuSurface> surface_;
    std::unique_ptr<FrostRenderer> renderer_;
    const float seed_;
    const double t0_;
    SnowField snow_;
    std::unique_ptr<LeafField> leaves_;
    std::unique_ptr<LeafField> petals_;
    std::unique_ptr<FireflyField> fireflies_;
    SnowRenderer snowRenderer_;
    SnowRenderer lyingRenderer_;
    ScreenEffect effect_ = ScreenEffect::snow;
    double lastDraw_;
    const QSizeF sizePt_;

    GpuTexturePtr frostLayer_;
    const FrostRenderer* layerRenderer_ = nullptr;
    FrostUniforms layerInputs_;
    double layerAt_ = 0;
    long layerCompositions_ = 0;
    long levelTilesDrawn_ = 0;
    // Where the composed layer may be anything but transparent, and the wiped pixels then.
    OverlayDamage layerArea_;
    QRect layerWiped_;
    // The firelight (glow x flicker) each tile of the layer was last drawn with, and the
    // strongest falloff of the light over each tile (exp(-5 d^2), d in screen heights) for
    // the fire's point it was worked out for.
    std::vector<float> tileLight_;
    // The cold level each tile of the layer was last drawn with.
    std::vector<float> tileLevel_;
    std::vector<float> tileFalloff_;
    Float2 falloffAt_ { -1e9f, -1e9f };
    QSize falloffPixels_;
    double glowAt_ = -1e9;
    DrawTiers::Tier tier_ = DrawTiers::Tier::economical;
    DrawTiers::TierChooser chooser_ { 30, DrawTiers::defaultShare, DrawTiers::forced() };

    // The window's kept frame (draw()), and the tiles the particles drawn over its layer
    // touch.
    GpuTexturePtr frame_;
    struct Kept {
        const GpuTexture* frame = nullptr;
        OverlayDamage tiles;
    } kept_;
    // The economical tier's layer of lying snow: the frost layer it copies (null: to be
    // copied whole before use), the tiles the caps cover, the heights, the snow's
    // layoutChanges() and the time they were drawn with, and whether any snow lies in it.
    struct Lying {
        GpuTexturePtr layer;
        const GpuTexture* over = nullptr;
        OverlayDamage tiles;
        std::vector<float> heights;
        std::uint64_t layout = 0;
        double at = -1e9;
        bool held = false;
    } lying_;
    std::vector<float> heightsNow_;
    long lyingDraws_ = 0;
    std::unique_ptr<FlakeSprites> sprites_;
    bool spritesForPixels_ = false;
    bool spritesPlaced_ = false;
    bool composeOnProcessor_ = false;
    bool composed_ = false;
    // The copy of under() (B, G, R, A, rows packed) and what it is a copy of.
    std::vector<std::uint8_t> underCopy_;
    const GpuTexture* underCopyOf_ = nullptr;
    QSize underCopySize_;
    // What the last composed frame left to composePixels(): the rectangles of the layer
    // read back and their pixels (packed); whether the copy held what the window shows
    // before them (else it is read whole and the whole frame goes in); the flakes' pixels
    // before and now.
    struct Composing {
        std::vector<GpuRegion> reads;
        std::vector<std::uint8_t> pixels;
        bool known = false;
        bool whole = false;
        std::vector<GpuRegion> sprites;
        // The frame before was composed too: its flakes' pixels are known (keptSprites_).
        bool afterComposed = false;
    } composing_;
    // The window's pixels under the flakes the last composePixels() painted, saved before
    // they were painted (rectangles clipped to the frame, their pixels packed): the next one
    // puts them back from here rather than from the copy of the layer, whose rows lie far
    // apart in memory (a miss or two per row of every flake). The pixels they were saved
    // from, to know they are still the window's.
    struct UnderFlakes {
        std::vector<QRect> rects;
        std::vector<std::uint8_t> bytes;
        const std::uint8_t* pixels = nullptr;
        std::size_t bytesPerRow = 0;
        QSize size;
        bool valid = false;
    } underFlakes_;
    // The pixels of the flakes the last frame painted, when it was composed on the processor.
    struct KeptSprites {
        std::vector<QRect> rects;
        bool valid = false;
    } keptSprites_;
    // The ice glints painted on the processor (FrostRenderer::paintsGlints): the frost
    // layer then keeps the glints it was composed with, but on `current`, where they are
    // drawn at the layer's time before lying snow is copied over them (the caps' tiles); the
    // copy of the layer gets its glints at the layer's time from the processor. A frame
    // drawn from the layer otherwise draws them all first.
    struct Glints {
        bool behind = false;
        OverlayDamage current;
        bool repaint = false;
        std::vector<std::uint32_t> colours;
        float colourTime = -1;
        bool coloursOfBases = false;   // colours holds every glint's for the bases of now
        // The glints' parts that hold while only the time moves, for this level and listing.
        std::vector<FrostRenderer::GlintBase> bases;
        // Those of the bases with a sparkle (the only colours a twinkle moves), in order.
        std::vector<std::uint32_t> sparkling;
        float baseLevel = -1;
        std::uint64_t baseListing = 0;
        // Every glint was painted into the copy with these bases, and the copy changed since
        // only where it was read back (and its glints painted again) or where the edge was
        // painted (in their colours): the glints without a sparkle hold theirs.
        bool steadyHeld = false;
        // The crisp edge is painted by the processor too (the level crept): tiles of the
        // layer may lag the layer's level (tileLevel_), and the copy's edge pixels there
        // hold edgeLevel.
        bool edge = false;
        float edgeLevel = 0;
    } glints_;
    // The tiles of the frost layer this frame drew again for a creeping level while the
    // processor paints the edge (composePixels() takes them exactly).
    OverlayDamage levelRedrawn_;
    // Whether the window's last frame that had pixels painted took them (draw()).
    bool pixelsTaken_ = false;
    long framesPresented_ = 0;
    std::size_t presentedRects_ = 0;
    std::size_t presentedPixels_ = 0;
    std::size_t lastDamagePixels_ = 0;
    std::size_t lastDamageRegions_ = 0;

    QTimer timer_;
    bool paused_ = false;
    int fps_ = 30;
    long framesDrawn_ = 0;
};

// One transparent, click-through window over a whole screen, above ordinary windows and
// panels, on every workspace, never focused; its FrostView draws the frost and the
// particles. It ignores the mouse until the pointer poll says otherwise (a snowball to pick
// up or one held). Without a compositing manager a transparent window would cover the screen
// in black, so it then stays hidden (logged once) and shows again when one starts.
class FrostOverlayWindow final : public QWindow {
    Q_OBJECT
public:
    // The window for one screen (not shown yet: orderFront()). `events` (may be null) tells
    // whether a compositing manager runs, and when that changes; without it the window asks
    // nothing and counts on setCompositing().
    explicit FrostOverlayWindow(const ScreenInfo& screen, DesktopEvents* events = nullptr,
                                FrostView::Services services = {});
    ~FrostOverlayWindow() override;

    FrostView& frostView() { return *view_; }
    const FrostView& frostView() const { return *view_; }
    // The name of the screen it was made for.
    const QString& screenName() const { return screenName_; }

    // The frame in window-server coordinates (origin top left of the first screen, y down):
    // the space of the window list and of WindowSurfaces.
    QRectF quartzFrame() const;
    // The frame in global coordinates (origin bottom left of the first screen, y up).
    QRectF globalFrame() const;

    // Shows the window (when a compositing manager runs) / hides it.
    void orderFront();
    void orderOut();
    // Ordered front but held back for want of a compositing manager.
    bool isSuppressed() const { return wanted_ && !compositing_; }
    bool isOrderedFront() const { return wanted_; }

    void setCompositing(bool active);
    bool compositing() const { return compositing_; }
    // The view's last frame for the tick's watchdog; while held back for want of a
    // compositing manager the window draws nothing on purpose and counts as drawing now.
    // So does a window shown but not yet exposed: until the window system shows it there
    // is nothing to draw into (a loaded X server may take seconds), and restarting the view
    // would not bring that on; a stall is a view that does not draw into a window it could.
    double lastDraw() const;

    // Click-through (written to the window only when it changes).
    void setIgnoresMouse(bool ignores);
    bool ignoresMouse() const { return ignoresMouse_; }

protected:
    void showEvent(QShowEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateVisibility();

    QString screenName_;
    const Clock& clock_;
    std::unique_ptr<FrostView> view_;
    bool wanted_ = false;
    bool compositing_ = false;
    QPointer<DesktopEvents> events_;
    bool ignoresMouse_ = true;
};
