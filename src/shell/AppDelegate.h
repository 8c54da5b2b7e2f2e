#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <utility>

class FireAudio;
class InterimFireplace;

// The application controller: owner of every long-lived object, entered only by the
// platform (launch, termination, timers, observers) and by callbacks it hands out.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The eight rooms of the room menu, (id, title) in menu order.
    static const std::array<std::pair<const char*, const char*>, 8> sceneNames;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Quit: the one way out, also for termination signals and session end.
    void terminate();

    bool started() const { return started_; }

    FireAudio& audio() { return *audio_; }
    InterimFireplace* fireplace() const { return fireplace_.get(); }

private:
    void start();

    // The fire's sound, made once; its engine starts here.
    std::unique_ptr<FireAudio> audio_;
    // The fireplace window with its own tick, until the controller's tick and poll exist.
    std::unique_ptr<InterimFireplace> fireplace_;

    bool started_ = false;
    bool terminated_ = false;
};
