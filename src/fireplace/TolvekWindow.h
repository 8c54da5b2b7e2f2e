#pragma once

#include "fireplace/FireRenderer.h"
#include "platform/Clock.h"
#include "platform/Screens.h"
#include "shaders/DrawTiers.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Defaults;
class FireAudio;
class FireModel;
class GpuSurface;

// The fireplace window's content: it draws the fire (FireLayers, the picture of
// FireRenderer drawn in layers; in the economical tier shown one frame late) at its own frame rate,
// and turns the mouse into logs, matches, pokes and moves of its panel. Its geometry is in
// points with the origin at the bottom left of the 260 x 200 panel. Main thread only.
class TolvekView final : public QObject {
    Q_OBJECT
public:
    // What lies under a point. The raw value goes to the shaders as the hover highlight.
    enum class Hit { none = 0, pile = 1, matchbox = 2, fire = 3 };
    static float rawValue(Hit hit) { return float(int(hit)); }
    // The case of exactly that raw value, else nothing.
    static std::optional<Hit> hitFromRawValue(float raw);

    // What the mouse is dragging.
    enum class Drag { none, log, match, window };

    static constexpr double width = 260;
    static constexpr double height = 200;
    // The hot regions (view points, origin bottom left).
    static constexpr QRectF pileRect { 170, 12, 72, 68 };
    static constexpr QRectF matchboxRect { 132, 4, 36, 22 };
    static constexpr QRectF fireRect { 36, 0, 112, 60 };
    // A log or a lit match let go here lands in the fire.
    static constexpr QRectF dropZone { 26, 0, 136, 150 };
    // The fire's glow centre.
    static constexpr QPointF firePoint { 92, 40 };
    static constexpr int framesPerSecond = 30;

    // The rectangle of a hot region; empty for none.
    static QRectF rect(Hit hit);
    // The woodpile, then the matchbox, then the fire: the first that contains p.
    static Hit hitTest(QPointF p);

    // What the view needs of the panel it sits in.
    class Panel {
    public:
        virtual ~Panel() = default;
        // The panel's origin (bottom left) in global coordinates.
        virtual QPointF origin() const = 0;
        virtual void setOrigin(QPointF globalOrigin) = 0;
        virtual void setCursorShape(Qt::CursorShape shape) = 0;
    };

    TolvekView(const QRectF& frame, FireModel& model, FireAudio& audio, const Clock& clock = Clock::media());
    ~TolvekView() override;

    // The panel and the window the view draws into (made before the window is shown;
    // either may be null: no moves, no drawing).
    void attach(Panel* panel, QWindow* window);

    FireModel& model;
    FireAudio& audio;

    // Called after the user has moved the panel.
    std::function<void()> onMoved;
    // Set by the pointer poll.
    Hit hover = Hit::none;
    // How cold the room is, 0 to 1; set by the tick.
    float cold = 0;

    Drag drag() const { return drag_; }
    bool dragging() const { return drag_ != Drag::none; }
    QPointF dragPos() const { return dragPos_; }
    bool matchLit() const { return matchLit_; }
    QPointF strikeStart() const { return strikeStart_; }
    float burst() const { return burst_; }
    QPointF winStartMouse() const { return winStartMouse_; }
    QPointF winStartOrigin() const { return winStartOrigin_; }
    bool winMoved() const { return winMoved_; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), frame_.size()); }

    // The mouse, at view point p (origin bottom left), with the pointer at `global`
    // (global coordinates).
    void mouseDown(QPointF p, QPointF global);
    void mouseDragged(QPointF p, QPointF global);
    void mouseUp(QPointF p, QPointF global);

    // The display timer: frames at framesPerSecond while not paused.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    int preferredFramesPerSecond() const { return fps_; }
    void setPreferredFramesPerSecond(int fps);

    // One frame into the window: skipped without a drawable or a command buffer.
    void draw();
    // The record of a frame drawn now into drawableSize pixels, after the flare's decay
    // (which moves the view's frame clock on).
    FireUniforms nextFrame(QSize drawableSize);
    // The record for the current state, without touching the frame clock.
    FireUniforms uniforms(QSize drawableSize, double now) const;
    // Frames drawn so far (draw() that did not skip).
    long framesDrawn() const { return framesDrawn_; }

    // A record in which nothing moves but the ash on the cold hearth: no fire, no smoke, no
    // flare, nothing dragged.
    static bool stillPicture(const FireUniforms& u);
    // The ash drifts with the hearth's noise (0.15 noise units a second at 0.22 a point).
    // Once a still picture shows, the view rests: it draws only as often as the drift moves
    // half a pixel (about 1.4 frames a second at one pixel per point) until something the
    // picture is made of changes: refresh() compares the record now with the one shown (the
    // tick and the pointer poll call it through the panel), the mouse wakes it, and
    // invalidate() starts again whatever the record (a new exposure).
    static constexpr double ashDriftPointsPerSecond = 0.15 / 0.22;
    static int restMilliseconds(double scale);
    bool resting() const { return resting_; }
    void refresh();
    void invalidate();
    // The full tier shows each frame's own picture (two passes); the economical tier shows
    // the picture of the frame before, in one pass. Chosen by draw() from what full frames
    // cost, or forced (VELMORA_DRAW_TIER); setTier() forces one (tests).
    DrawTiers::Tier tier() const { return chooser_.tier(); }
    void setTier(DrawTiers::Tier tier) { chooser_ = DrawTiers::TierChooser(fps_, DrawTiers::defaultShare, tier); }
    const DrawTiers::TierChooser& tierChooser() const { return chooser_; }
    // One frame of the record into the pass, as draw() does in the current tier.
    void encodeFrame(const GpuRenderPassDescriptor& pass, GpuCommandBuffer& commandBuffer, const FireUniforms& u);

    // Windows without a compositing manager show no transparency: the window is then cut
    // to the pixels drawn at least half opaque, taken from every frame. The rectangles of
    // such pixels in a premultiplied picture (device pixels, origin top left), row runs
    // with equal neighbouring rows merged.
    static std::vector<QRect> opaqueRegion(const QImage& picture, int threshold = 128);
    // Cuts the window to every frame's picture (no compositing manager), or shows it whole.
    // At rest only the ash's colours move, never what covers the window: resting frames
    // keep the cut read from the frames before.
    void setShapedToPicture(bool shaped);
    // Frames whose picture was read back for the cut.
    long shapeReads() const { return shapeReads_; }
    bool shapedToPicture() const { return shaped_; }

private:
    // The window's cut for a frame's pixels; nothing while it stays the same.
    std::optional<std::vector<QRect>> cutFor(const std::uint8_t* pixels, std::size_t bytesPerRow, QSize size);
    void wake();
    // The record without its time, for comparing still pictures.
    static FireUniforms stillKey(FireUniforms u);

    QRectF frame_;
    const Clock& clock_;
    Panel* panel_ = nullptr;
    QWindow* window_ = nullptr;
    std::unique_ptr<GpuSurface> surface_;
    FireLayers layers_;

    Drag drag_ = Drag::none;
    QPointF dragPos_;
    bool matchLit_ = false;
    QPointF strikeStart_;
    float burst_ = 0;
    QPointF winStartMouse_;
    QPointF winStartOrigin_;
    bool winMoved_ = false;
    double t0_;
    double lastFrame_;

    QTimer timer_;
    bool paused_ = false;
    int fps_ = framesPerSecond;
    long framesDrawn_ = 0;
    std::optional<FireUniforms> still_;
    int stillFrames_ = 0;
    bool resting_ = false;
    QSize lastSize_;
    DrawTiers::TierChooser chooser_ { double(framesPerSecond), DrawTiers::defaultShare, DrawTiers::forced() };

    // Shaping without a compositing manager.
    bool shaped_ = false;
    std::vector<QRect> shape_;
    long shapeReads_ = 0;
};

// The fireplace window: a borderless 260 x 200 point panel above all windows on every
// workspace, never focused, transparent round the fireplace. It ignores the mouse unless
// told otherwise (the pointer poll, or an input region over the hot spots). Its position
// is kept as "tolvekX" / "tolvekY": the origin of its frame in global coordinates (origin
// at the bottom left of the first screen, y up).
class TolvekWindow final : public QWindow, public TolvekView::Panel {
    Q_OBJECT
public:
    // The screens the window may stand on, first screen first (Screens::all() when empty).
    using ScreenSource = std::function<std::vector<ScreenInfo>()>;

    TolvekWindow(FireModel& model, FireAudio& audio, Defaults* defaults = nullptr, ScreenSource screens = {});
    ~TolvekWindow() override;

    TolvekView& tolvekView() { return *view_; }

    // The saved place when its middle part still shows on some screen; else placeDefault().
    void restorePosition();
    // The frame's origin under "tolvekX" and "tolvekY".
    void savePosition();
    // The bottom right of the main screen's work area, 24 points in; saved. Nothing
    // without screens.
    void placeDefault();

    // The frame in global coordinates.
    QRectF globalFrame() const;

    // Click-through: with true the mouse reaches whatever lies below the panel.
    void setIgnoresMouse(bool ignores);
    bool ignoresMouse() const;
    // Takes the mouse only over these view rectangles (points, origin bottom left).
    void setInputRegion(const std::vector<QRectF>& viewRects);

    // Whether a compositing manager runs (asked of the display when the window is made;
    // afterwards told by whoever follows the desktop's events). Without one the panel is
    // cut to what it draws, so that it never shows a black box.
    void setCompositing(bool active);
    bool compositing() const { return compositing_; }

    // TolvekView::Panel. The origin is the frame's bottom left corner (global coordinates
    // have y up, so that is the rectangle's minimum x and y).
    QPointF origin() const override { return globalFrame().topLeft(); }
    void setOrigin(QPointF globalOrigin) override;
    void setCursorShape(Qt::CursorShape shape) override;

    // A view point (origin bottom left) from a window point (origin top left).
    static QPointF viewPoint(QPointF windowPoint) { return { windowPoint.x(), TolvekView::height - windowPoint.y() }; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    std::vector<ScreenInfo> screens() const;
    QPointF globalMouse(const QMouseEvent* event) const;

    Defaults& defaults_;
    ScreenSource screens_;
    std::unique_ptr<TolvekView> view_;
    bool pressed_ = false;
    bool compositing_ = true;
};
