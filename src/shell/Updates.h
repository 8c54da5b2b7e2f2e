#pragma once

#include "platform/updates/StandardUserDriver.h"
#include "platform/updates/Updater.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Defaults;

// The program's side of the updater: holds the update controller, answers how updates
// are shown, and keeps the version of an update that waits, for the status menu. A
// scheduled check that finds an update while the user works elsewhere never takes the
// focus: the menu offers "Update to Velmora <version>…" instead.
class Updates : public UpdaterDelegate, public UserDriverDelegate {
public:
    static Updates& shared();

    // Whether this program can update itself: run from an installed prefix that this user
    // may replace, built with an update feed and a signing key.
    static bool available();
    // The updater's set-up for this program (its feed, key, version and installed prefix).
    static UpdaterSetup programSetup(Defaults& settings);

    // Makes and starts the controller once, when available (the controller's start-up).
    void startController();
    // The same with a given set-up (tests).
    void startController(UpdaterSetup setup);
    Updater* controller() const { return controller_.get(); }
    StandardUserDriver* driver() const { return driver_.get(); }

    // The display version of an update that waits to be shown.
    std::optional<QString> waiting;

    // A check the user started; nothing without a controller.
    void checkNow();
    bool canCheckForUpdates() const { return controller_ && controller_->canCheckForUpdates(); }
    bool automaticallyChecks() const { return controller_ && controller_->automaticallyChecksForUpdates(); }
    void setAutomaticallyChecks(bool on);
    // An automatic update that waits for the program to quit is installed now.
    void applicationWillTerminate();

    // The program's quit, set by the controller; asked for when the user restarts into a new version.
    std::function<void()> quit;
    // The program to start once this one has ended (after an installed update), or empty.
    QString relaunchAfterQuit() const { return relaunch_; }

    // UserDriverDelegate
    bool supportsGentleReminders() override { return true; }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem&, bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool handle, const UpdateItem& item) override;
    void didReceiveUserAttention(const UpdateItem&) override { waiting.reset(); }
    void willFinishUpdateSession() override { waiting.reset(); }

    ~Updates() override;

private:
    Updates();
    std::unique_ptr<StandardUserDriver> driver_;
    std::unique_ptr<Updater> controller_;
    QString relaunch_;
};
