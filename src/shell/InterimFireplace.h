#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class DesktopEvents;
class FireAudio;
class FireModel;
class TolvekWindow;

// Stands in for the controller until its tick, pointer poll and desktop modes exist: the
// fireplace window shown at start, a 0.05 s tick that burns the fire, sounds it, sets the
// window's cold and hover and saves every 15 s, and the window taking the mouse over its
// woodpile, matchbox and fire (an input region). Nothing else depends on it; the
// controller replaces it whole.
class InterimFireplace final : public QObject {
    Q_OBJECT
public:
    InterimFireplace(FireModel& model, FireAudio& audio, QObject* parent = nullptr);
    ~InterimFireplace() override;

    // Makes the window at its saved place, shows it and starts the tick.
    void start();
    // At termination: the fire and the window's position are saved.
    void stop();

    TolvekWindow* window() const { return window_.get(); }

private:
    void tick();

    FireModel& model_;
    FireAudio& audio_;
    std::unique_ptr<TolvekWindow> window_;
    std::unique_ptr<DesktopEvents> desktop_;
    QTimer timer_;
    double lastTick_ = 0;
    double lastSave_ = 0;
    bool noAudio_ = false;
};
