#pragma once

#include "lofi/LofiView.h"
#include "platform/Clock.h"
#include "platform/OnceWaiting.h"
#include "platform/Screens.h"

#include <QImage>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GpuSurface;
class WindowOcclusion;

// The lofi scene's window: the screen's frame at the desktop level, behind every other
// window and the desktop icons, on every workspace, never focused, and it never takes the
// mouse. Shows its view on its own display timer, 24 frames a second until the controller
// says otherwise, unless paused or hidden entirely behind other windows (then it draws
// nothing, while the scene's sound goes on; seen again, it draws at once).
class LofiWindow final : public QWindow {
    Q_OBJECT
public:
    // Nothing when the scene's painting is missing. Not shown yet: orderFront(). With the
    // renderer's painting given, the window shows it at once when it is first exposed (see
    // LofiStill), and links the scene's programs only then, for its first frame.
    static std::unique_ptr<LofiWindow> make(const ScreenInfo& screen, const LofiSpec& spec,
                                            const Clock& clock = Clock::media());
    static std::unique_ptr<LofiWindow> make(const ScreenInfo& screen, std::unique_ptr<LofiRenderer> renderer,
                                            const Clock& clock = Clock::media(), const QImage& painting = {});
    // The window before the GPU context: where the display alone tells that a software
    // renderer will draw (GpuSurface::plainBeforeDevice), it shows the painting from its
    // first exposure, and only then loads the driver and makes the renderer (`renderer`, on
    // the main thread) for its first frame. Nothing elsewhere (make() the renderer first) or
    // for an empty painting.
    using RendererMaker = std::function<std::unique_ptr<LofiRenderer>()>;
    static std::unique_ptr<LofiWindow> makePaintingFirst(const ScreenInfo& screen, const LofiSpec& spec,
                                                         const QImage& painting, RendererMaker renderer,
                                                         const Clock& clock = Clock::media());
    ~LofiWindow() override;

    // The view draws the frames; a window made painting first has one once its renderer is
    // made (hasView()), after its first exposure.
    bool hasView() const { return view_ != nullptr; }
    LofiView& view() { return *view_; }
    const LofiView& view() const { return *view_; }
    // The scene shown, also before the view exists.
    const LofiSpec& spec() const { return view_ ? view_->renderer().spec : *spec_; }
    // Runs `then` once the renderer, and with it the scene's script, exists (at once when it
    // does).
    void afterRendererMade(std::function<void()> then);

    void orderFront();
    void orderOut();

    bool isPaused() const { return paused_; }
    // Other windows hide it entirely (its occlusion state).
    bool isOccluded() const;
    void setPaused(bool paused);
    // Whole frames per second, at least 1.
    int preferredFramesPerSecond() const { return fps_; }
    void setPreferredFramesPerSecond(int fps);

    // Draws one frame now, as the display timer does; false when skipped.
    bool drawFrame();
    int framesDrawn() const { return framesDrawn_; }
    // Whether the painting drawn by the processor went into the window ahead of the first frame.
    bool showedStill() const { return showedStill_; }
    // Frames sent to the screen: those drawn and the kept frame shown again.
    int presents() const { return presents_; }
    bool timerActive() const { return timer_.isActive(); }
    // Runs `then` once the first frame has gone to the screen (at once when it has), or
    // after a few seconds without one (a window that is covered from the start).
    void afterFirstFrame(std::function<void()> then);
    // Runs `then` once the window's first picture has gone to the screen: its still or,
    // without one, its first frame (at once when it has), or after a few seconds without
    // either (a window that is covered from the start).
    void afterFirstPicture(std::function<void()> then);

signals:
    // Other windows came to hide it entirely, or no longer do.
    void occludedChanged(bool occluded);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    LofiWindow(const ScreenInfo& screen, std::unique_ptr<LofiView> view);
    LofiWindow(const ScreenInfo& screen, const LofiSpec& spec);   // painting first
    void setUp(const ScreenInfo& screen);
    void updateTimer();
    void occlusionChanged(bool occluded);
    void showStill();
    // Once, for a window made painting first (nothing once made or tried).
    void makeView();
    // Loads and links what the first frame needs (nothing without a view).
    void prepareFirstFrame();
    static constexpr int firstFrameWaitMs = 3000;

    std::unique_ptr<GpuSurface> surface_;
    std::unique_ptr<LofiView> view_;
    // Until the view of a window made painting first: what makes it.
    std::optional<LofiSpec> spec_;
    RendererMaker makeRenderer_;
    const Clock* clock_ = nullptr;
    QSizeF frame_;
    double scale_ = 1;
    // The view's frame: the window's size once it has one, else the screen's.
    QSizeF frameNow() const { return size().isEmpty() ? frame_ : QSizeF(size()); }
    bool fpsSet_ = false;
    std::vector<std::function<void()>> rendererWaiting_;
    WindowOcclusion* occlusion_ = nullptr;
    QTimer timer_;
    bool paused_ = false;
    int fps_ = 24;
    int framesDrawn_ = 0;
    int presents_ = 0;
    // Until the first frame: the painting, then the picture of it shown at each exposure.
    QImage painting_;
    QImage still_;
    bool showedStill_ = false;
    bool keptReleased_ = false;   // the kept frame was let go while hidden
    OnceWaiting firstFrame_ { this, firstFrameWaitMs };
    OnceWaiting firstPicture_ { this, firstFrameWaitMs };
};
