#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QObject;

// How a later start reaches the running instance: a local socket beside the one-instance
// lock, in the user's own runtime folder, answered only for the same user. The one thing a
// later start can ask is that the running instance opens its welcome tour.
namespace InstanceDoor {

// The socket beside a lock file ("velmora.lock" -> "velmora.socket").
QString socketPath(const QString& lockPath);

// Opened by the instance that holds the lock (so a socket left there by a crashed one is
// replaced). `showWelcome` runs on the context's thread for each request. Nothing when the
// socket cannot be made; the program runs on without it.
std::unique_ptr<QLocalServer> open(const QString& socketPath, QObject* context, std::function<void()> showWelcome);

// From a later start: asks the instance at `socketPath` to open its tour, waiting up to
// `waitMs` for its door (it may still be starting) and for its answer. False with the
// reason in *why when the request was not taken.
bool askToShowWelcome(const QString& socketPath, QString* why, int waitMs = 10000);

} // namespace InstanceDoor
