#pragma once

#include "platform/updates/UpdateFeed.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class QNetworkAccessManager;
class QFile;
class QNetworkReply;

// What the program answers to the updater and hears from it.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The feed address to use in place of the built-in one.
    virtual std::optional<QString> feedAddress() { return std::nullopt; }
    // Whether the program may be restarted after installing.
    virtual bool mayRelaunch() { return true; }
    virtual void didFindValidUpdate(const UpdateItem&) {}
    virtual void didNotFindUpdate() {}
    // A downloaded and verified update waits to be installed when the program quits;
    // `installNow` installs it at once. True when the delegate takes care of it.
    virtual bool willInstallOnQuit(const UpdateItem&, const std::function<void()>& /*installNow*/) { return false; }
    virtual void didAbort(const QString& /*error*/) {}
    virtual void didFinishUpdateCycle() {}
};

// What the updater shows the user (the standard driver shows dialogs).
class UserDriver {
public:
    virtual ~UserDriver() = default;
    // An update was found; `reply` is answered with true to install it, false for later
    // (a driver may hold it and answer when the user attends to it).
    virtual void showUpdateFound(const UpdateItem& item, bool userInitiated, std::function<void(bool install)> reply) = 0;
    virtual void showUpToDate() = 0;
    virtual void showError(const QString& error) = 0;
    // The update is installed; `reply(true)` restarts the program (only offered when allowed).
    virtual void showInstalled(const UpdateItem& item, bool mayRelaunch, std::function<void(bool relaunch)> reply) = 0;
    // The update cycle has ended: nothing waits for the user any more.
    virtual void dismiss() = 0;
};

struct UpdaterSetup {
    QString feed;               // the built-in feed address
    QByteArray publicKey;       // ed25519, 32 bytes
    QString currentVersion;     // the running program's version
    QString installPrefix;      // <prefix> holding bin/velmora and share/velmora
    Defaults* settings = nullptr;  // the updater's own preferences
    bool loopbackHttp = false;  // tests: plain http to the loopback address
    int transferTimeoutMs = 60000;  // a stalled transfer fails after this long (0: never)
    // A trickle is no stall: each fetch as a whole ends by its deadline (0: never).
    int feedDeadlineMs = 60000;            // the feed, that is the whole check
    int downloadDeadlineMs = 30 * 60000;   // the package
    // No package is larger: a feed announcing more is refused before anything is fetched.
    qint64 maxPackageBytes = qint64(256) << 20;
    double checkIntervalSeconds = 24 * 3600;
    int firstScheduledCheckMs = 10000;  // after start, when a scheduled check is due
    std::function<void(const QString& program)> relaunch;  // restarts the program
};

// A small updater: reads a feed of versions over https, downloads the newest newer
// package, checks its ed25519 signature, its size and its version, unpacks it beside the
// installed program and swaps it in. Checks run when the user asks and, when switched on,
// once a day. Main thread only.
class Updater : public QObject {
    Q_OBJECT
public:
    Updater(UpdaterSetup setup, UpdaterDelegate* delegate, UserDriver* driver, QObject* parent = nullptr);
    ~Updater() override;

    // Checks the set-up and starts the schedule; false with the reason when it cannot run.
    bool start(QString* why);
    bool started() const { return started_; }

    // Whether a check can start now: started, and no check, download or install under way.
    bool canCheckForUpdates() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;

    // A check the user asked for: every outcome is shown.
    void checkForUpdates();
    // A check the user did not ask for: only a found update is shown (or held by the driver).
    void checkForUpdatesInBackground();
    // Installs an update that waits for the program to quit (automatic updates).
    void installPendingOnQuit();

    enum class State { idle, checking, waitingForUser, downloading, waitingToInstall, installed };
    State state() const { return state_; }

private:
    void check(bool userInitiated);
    void feedArrived(QNetworkReply* reply, int session);
    void download(const UpdateItem& item, int session);
    void downloaded(QNetworkReply* reply, int session);
    bool installStaged(QString* why);
    void abort(const QString& error);
    void finishCycle();
    void schedule();
    void scheduledCheck();
    QNetworkReply* get(const QUrl& url, qint64 limit, int deadlineMs);
    void received(QNetworkReply* reply);
    QString feedAddress() const;
    void dropStaging();

    UpdaterSetup setup_;
    UpdaterDelegate* delegate_;
    UserDriver* driver_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> reply_;
    QTimer scheduleTimer_;
    bool started_ = false;
    State state_ = State::idle;
    bool userInitiated_ = false;
    bool attended_ = false;
    int session_ = 0;
    std::optional<UpdateItem> item_;
    QString staging_;
    // The package as it arrives: a file in a folder of its own beside the installed
    // program, never the whole package in memory.
    QString download_;
    std::unique_ptr<QFile> package_;
    qint64 packageBytes_ = 0;
};
