#pragma once

#include "shell/DesktopParts.h"

#include <memory>

class DesktopEvents;
class FrostOverlayWindow;

// A screen overlay as the controller drives it: the overlay window with its view, frost
// renderer and particle fields.
class OverlayPanel final : public ScreenOverlay {
public:
    // The overlay of one screen; `events` (may be null) says whether a compositing manager
    // runs, without which the window stays hidden.
    OverlayPanel(const ScreenInfo& screen, DesktopEvents* events);
    ~OverlayPanel() override;

    FrostOverlayWindow& window() { return *window_; }

    QRectF frame() const override;
    void orderFront() override;
    void orderOut() override;
    bool ignoresMouse() const override;
    void setIgnoresMouse(bool ignores) override;

    ScreenEffect effect() const override;
    void apply(const OverlayParams& params) override;
    void setSurfaces(std::vector<SnowSurface> surfaces) override;
    bool snowActive() const override;
    double lastDraw() const override;
    bool isPaused() const override;
    void setPaused(bool paused) override;
    void drawOnce() override;
    int preferredFramesPerSecond() const override;
    void setPreferredFramesPerSecond(int fps) override;
    void setSteadyGlow(bool steady) override;

    bool wipe(QPointF from, QPointF to) override;
    void refreeze(double dt, double perSecond) override;
    void clearWipes() override;
    bool hasWipes() const override;

    bool holdsBall() const override;
    bool ballsOrSteam() const override;
    double snowDepth(QPointF viewPoint) const override;
    void startSpaceGrace(double seconds) override;
    void setFireCallbacks(std::function<void(float radius, bool lit)> onFire,
                          std::function<bool(QPointF viewPoint)> fireVisible) override;

private:
    std::unique_ptr<FrostOverlayWindow> window_;
};

// Makes one OverlayPanel per screen.
class OverlayPanels final : public OverlayFactory {
public:
    explicit OverlayPanels(DesktopEvents* events) : events_(events) {}
    std::shared_ptr<ScreenOverlay> make(const ScreenInfo& screen) override;

private:
    DesktopEvents* events_;
};
