#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <utility>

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

private:
    void start();

    bool started_ = false;
    bool terminated_ = false;
};
