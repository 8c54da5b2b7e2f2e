#pragma once

#include "shell/DesktopParts.h"

#include <memory>

class RoomHotspotWindow;
class RoomWindow;

// The room wallpaper as the controller drives it: the desktop-level room window with its
// view, and the hot-spot window above it linked to it.
class RoomPanel final : public RoomDesk {
public:
    // Both windows on the screen's frame, not shown yet.
    RoomPanel(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel& model, FireAudio& audio);
    ~RoomPanel() override;

    RoomWindow& window() { return *window_; }
    // Made now if it waits for the room's first picture.
    RoomHotspotWindow& hotspot();

    QRectF frame() const override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;

    PollRules::Hit hitKind(QPointF viewPoint) const override;
    bool isDragging() const override;
    void setHover(PollRules::Hit hit) override;
    bool hotspotIgnoresMouse() const override;
    bool isFileDragOver() const override;
    void endFileDrag() override;
    void setHotspotIgnoresMouse(bool ignores) override;
    void poke() override;

    void showTime(const QString& time) override;
    bool isAnimating() const override;
    std::vector<QRectF> animatedRects() const override;
    QRectF fireboxRect() const override;

    bool isPaused() const override;
    void setPaused(bool paused) override;
    int preferredFramesPerSecond() const override;
    void setPreferredFramesPerSecond(int fps) override;
    void afterFirstPicture(std::function<void()> then) override;

private:
    void makeHotspot();

    ScreenInfo screen_;
    // The hot-spot window goes first: it holds only a weak link to the room window.
    std::unique_ptr<RoomWindow> window_;
    std::unique_ptr<RoomHotspotWindow> hotspot_;
};

// Makes the room's windows on the screen the controller picks.
class RoomPanels final : public RoomDeskFactory {
public:
    // Whenever the program runs with a window system (the room draws through the GPU).
    bool available() const override;
    std::unique_ptr<RoomDesk> make(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel& model,
                                   FireAudio& audio) override;
};
