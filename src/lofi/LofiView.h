#pragma once

#include "lofi/LofiRenderer.h"
#include "platform/Clock.h"
#include "shaders/DrawTiers.h"

#include <QRect>
#include <QSet>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class GpuSurface;

// Owns a scene's renderer and draws it into a window's drawables, once per tick of the
// window's display timer. Time runs from the view's making and wraps every hour; a frame's
// step is at most 0.05 s, so that what moves by steps resumes where it stood after a
// pause while what follows the clock goes on from now. Main thread only.
class LofiView final {
public:
    // Nothing when the scene's painting is missing.
    static std::unique_ptr<LofiView> make(QSizeF frame, const LofiSpec& spec, double backing,
                                          const Clock& clock = Clock::media());
    static std::unique_ptr<LofiView> make(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing,
                                          const Clock& clock = Clock::media());

    LofiRenderer& renderer() { return *renderer_; }
    const LofiRenderer& renderer() const { return *renderer_; }

    QSizeF frameSize() const { return frame_; }
    void setFrameSize(QSizeF size);
    void setBackingScale(double backing);
    // Never finer than the painting: as many pixels per point as the painting offers where
    // it covers the view, at most the backing scale, and at least one when it offers less.
    QSize drawableSize() const { return drawableSize_; }
    static QSize drawableSizeFor(QSizeF bounds, QSizeF plate, double backing);

    // One frame, presented; false when skipped (no drawable, no command buffer, or the
    // renderer skipped it). In the full tier the whole frame is drawn into the surface's next
    // drawable; in the economical tier the view keeps its frame, draws again only where the
    // scene's primitives were or are (LofiRenderer::encodeKept) and presents only that.
    bool draw(GpuSurface& surface);

    // The window's contents were lost (exposed): the next frame reaches it whole.
    void exposed() { presentWhole_ = true; }
    // Shows the kept frame whole again without drawing (a paused view exposed); false
    // without one.
    bool presentKept(GpuSurface& surface);

    // The tier: measured from the cost of the first full frames (again after the drawable's
    // size or the effects change), unless forced (VELMORA_DRAW_TIER, or a test).
    DrawTiers::Tier tier() const { return chooser_.tier(); }
    const DrawTiers::TierChooser& tierChooser() const { return chooser_; }
    void setForcedTier(std::optional<DrawTiers::Tier> tier);
    void setFramesPerSecond(double framesPerSecond);
    // A full frame may cost this share of a core at the view's rate and stay full.
    static constexpr double tierShare = 0.25;
    // The kept frame of the economical tier (none before its first frame).
    const GpuTexturePtr& keptFrame() const { return keptFrame_; }
    // Lets go of the kept frame and what the renderer keeps for it (a window hidden
    // entirely); the next frame is drawn whole.
    void releaseKept();
    // What the last frame presented: nothing, or its rectangles (the whole drawable in the
    // full tier).
    const std::vector<QRect>& lastPresented() const { return lastPresented_; }
    // Rectangles and pixels presented so far (for the bench's figures).
    std::uint64_t presentedRects() const { return presentedRects_; }
    std::uint64_t presentedPixels() const { return presentedPixels_; }

    static constexpr double maxStep = 0.05;
    static constexpr double clockWrap = 3600;
    double startTime() const { return t0_; }
    double lastFrameTime() const { return lastFrame_; }

private:
    LofiView(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing, const Clock& clock);
    void updateDrawableSize();
    bool drawFull(GpuSurface& surface, const GpuCommandBufferPtr& commands, float pointScale, float t, float dt);
    bool drawKept(GpuSurface& surface, const GpuCommandBufferPtr& commands, float pointScale, float t, float dt);

    std::unique_ptr<LofiRenderer> renderer_;
    const Clock& clock_;
    const double t0_;
    double lastFrame_;
    QSizeF frame_;
    double backing_;
    QSize drawableSize_;
    DrawTiers::TierChooser chooser_ { 24, tierShare, DrawTiers::forced() };
    QSet<QString> measuredOn_;
    // Frame costs come back from the GPU's completion of the frame, on the main thread but
    // later; the view never waits for them. Shared with the completion handlers, which may
    // run after the view is gone.
    struct Meter {
        bool pending = false;        // a measured frame is on the GPU
        int skipped = 0;             // frames not measured because other work was on the GPU
        unsigned generation = 0;     // counts restarts: older costs measured something else
        std::vector<double> costs;   // arrived, not yet given to the chooser
    };
    std::shared_ptr<Meter> meter_ = std::make_shared<Meter>();
    // The cost measured for each set of effects at the present drawable size.
    std::map<QStringList, double> knownCosts_;
    void restartMeasuring();
    void effectsChanged(const QSet<QString>& before);
    void takeMeasuredCosts();
    GpuTexturePtr keptFrame_;
    bool presentWhole_ = true;
    std::vector<QRect> lastPresented_;
    std::uint64_t presentedRects_ = 0;
    std::uint64_t presentedPixels_ = 0;
    void count();
};
