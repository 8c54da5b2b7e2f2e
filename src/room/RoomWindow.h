#pragma once

#include "platform/Clock.h"
#include "platform/OnceWaiting.h"
#include "platform/Screens.h"
#include "room/RoomView.h"

#include <QPointer>
#include <QImage>
#include <QTimer>

#include <functional>
#include <vector>
#include <QWindow>

#include <memory>

class FireAudio;
class FireModel;
class GpuSurface;
class RoomHotspotWindow;
class WindowOcclusion;

// The room wallpaper's window: the first screen's frame at the desktop level, behind
// every other window, on every workspace, never focused, and it never takes the mouse
// (clicks reach the desktop; the hot-spot window above it takes what the room handles).
// It shows its room view, drawn on its own display timer at the preferred frame rate
// unless paused.
//
// Nothing is drawn while other windows hide it entirely (the view's state still moves
// on, four times a second, or once a second on whole seconds while nothing in it moves);
// each frame only what changed reaches the screen.
class RoomWindow final : public QWindow {
    Q_OBJECT
public:
    // The view of the screen's size in points showing the room, with the fire state and
    // the fire sound (none: silent). Not shown yet: orderFront().
    RoomWindow(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel& model, FireAudio* audio,
               const Clock& clock = Clock::media());
    ~RoomWindow() override;

    RoomView& roomView() { return *view_; }
    const RoomView& roomView() const { return *view_; }

    // Shown (the room window first, then its hot-spot window when it has one) / hidden.
    void orderFront();
    void orderOut();

    // The display timer. Paused: nothing is drawn. The rate is whole frames per second,
    // at least 1; 30 until set.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    int preferredFramesPerSecond() const { return fps_; }
    void setPreferredFramesPerSecond(int fps);

    // Other windows hide it entirely (its occlusion state; our own hot-spot window does
    // not count while it mirrors the room).
    bool isOccluded() const;

    // Draws one frame now, as the display timer does; false when it was skipped (hidden,
    // no painting yet).
    bool drawFrame();
    // Frames drawn since the window was made.
    int framesDrawn() const { return framesDrawn_; }
    // Runs `then` once the window's first picture has gone to the screen: its still or,
    // without one, its first frame (at once when it has), or after a few seconds without
    // either (a window that is covered from the start).
    void afterFirstPicture(std::function<void()> then);
    // The display timer's period and kind (whole seconds while hidden and at rest).
    int stepIntervalMs() const { return timer_.interval(); }
    Qt::TimerType stepTimerType() const { return timer_.timerType(); }
    // Every this many frames the room's programs that no room window listed or read since
    // the last time are let go (GPU::releaseUnlisted()).
    static constexpr int releaseEveryFrames = 60;
    // Chooses the view's tier from what its full frames cost (VELMORA_DRAW_TIER forces one).
    const DrawTiers::TierChooser& tierChooser() const { return chooser_; }

signals:
    void occludedChanged(bool occluded);

protected:
    void showEvent(QShowEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class RoomHotspotWindow;
    void tick();
    void updateTimer();
    void occlusionChanged();
    // The hot-spot window shows the room's frame where it takes the mouse.
    void setMirror(RoomHotspotWindow* panel);
    // Puts the current frame into the hot-spot window now: whole where it shows the room,
    // else its spots.
    void fillMirror();
    // The parts of the rectangles (drawable pixels) within the hot-spot window's spots.
    std::vector<GpuRegion> mirrorSpots(const std::vector<QRect>& rects) const;
    // Gives the surface made before the GPU context the context (made now if need be).
    void attachSurface();
    // Links what the view can draw next (its tier, scene and fire) that is not linked yet.
    void linkPipelines();
    // Until the first frame: the view's still picture of the painting, then the links.
    void showStill();
    // Puts the whole current frame into this window again (after an exposure).
    void presentWhole();
    // The window's first picture went to the screen: what waited for it runs soon.
    void pictureShown();

    std::unique_ptr<GpuSurface> surface_;
    bool surfaceWaits_ = false;   // made without the GPU context, not given it yet
    std::unique_ptr<RoomView> view_;
    WindowOcclusion* occlusion_ = nullptr;
    QPointer<RoomHotspotWindow> mirror_;
    QTimer timer_;
    bool paused_ = false;
    int fps_ = 30;
    bool fullPresent_ = true;   // the window needs the whole frame (exposed, resized)
    bool wasOccluded_ = false;
    int framesDrawn_ = 0;
    int framesSinceRelease_ = 0;
    QImage still_;
    // What waits for the first picture runs after this long without one.
    static constexpr int firstPictureWaitMs = 3000;
    OnceWaiting firstPicture_ { this, firstPictureWaitMs };
    DrawTiers::TierChooser chooser_ { double(fps_), DrawTiers::defaultShare, DrawTiers::forced() };
};
