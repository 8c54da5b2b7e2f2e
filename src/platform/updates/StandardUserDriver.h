#pragma once

#include "platform/updates/Updater.h"

#include <QPointer>
#include <functional>

class QMessageBox;

// What the program answers about showing updates.
class UserDriverDelegate {
public:
    virtual ~UserDriverDelegate() = default;
    // Whether scheduled updates may wait quietly for the user (the program shows them itself).
    virtual bool supportsGentleReminders() { return false; }
    // Whether the driver shows a scheduled update itself; `immediateFocus` when the program
    // is the one the user works in.
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem&, bool /*immediateFocus*/) { return true; }
    // The driver is about to show the update (`handle`), or leaves it to the program.
    virtual void willHandleShowingUpdate(bool /*handle*/, const UpdateItem&) {}
    // The user has seen the update.
    virtual void didReceiveUserAttention(const UpdateItem&) {}
    // The update cycle ends.
    virtual void willFinishUpdateSession() {}
};

// The updater's dialogs: small message boxes that never block the program. Scheduled
// updates may be held back as gentle reminders; held updates are shown when the user asks
// for a check. Without a widget application (the headless self-test) nothing is shown.
class StandardUserDriver : public UserDriver {
public:
    StandardUserDriver(QString currentVersion, UserDriverDelegate* delegate);
    ~StandardUserDriver() override;

    void showUpdateFound(const UpdateItem& item, bool userInitiated, std::function<void(bool)> reply) override;
    void showUpToDate() override;
    void showError(const QString& error) override;
    void showInstalled(const UpdateItem& item, bool mayRelaunch, std::function<void(bool)> reply) override;
    void dismiss() override;

    // Whether the user works in this program now (tests replace it).
    std::function<bool()> immediateFocus;
    // Whether a dialog of the driver is showing (tests).
    bool showing() const;
    // Whether an update is held as a gentle reminder.
    bool holding() const { return bool(heldReply_); }

private:
    QMessageBox* message(const QString& title, const QString& text, const QString& detail);

    QString currentVersion_;
    UserDriverDelegate* delegate_;
    QPointer<QMessageBox> dialog_;
    std::function<void(bool)> heldReply_;
};
