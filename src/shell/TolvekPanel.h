#pragma once

#include "shell/DesktopParts.h"

#include <QPointer>

#include <memory>

class Defaults;
class DesktopEvents;
class TolvekWindow;

// The fireplace window as the controller drives it.
class TolvekPanel final : public FireplacePanel {
public:
    TolvekPanel(FireModel& model, FireAudio& audio, Defaults* defaults = nullptr);
    ~TolvekPanel() override;

    TolvekWindow& window() { return *window_; }

    QRectF frame() const override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;
    bool isDragging() const override;
    void setHover(PollRules::Hit hit) override;
    bool ignoresMouse() const override { return ignores_; }
    void setIgnoresMouse(bool ignores) override;
    bool isPaused() const override;
    void setPaused(bool paused) override;
    void setCold(float cold) override;
    void restorePosition() override;
    void savePosition() override;
    void placeDefault() override;
    void setCompositing(bool active) override;
    void watchCompositor(DesktopEvents* events) override;

private:
    std::unique_ptr<TolvekWindow> window_;
    bool ignores_ = true;
    QPointer<DesktopEvents> events_;
};
