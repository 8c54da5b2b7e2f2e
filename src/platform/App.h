#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QObject;

// Process-level services of the application object.
namespace App {

// One normal instance per user: a lock in the runtime folder. Nothing when another
// instance already holds it.
std::unique_ptr<QLockFile> acquireSingleInstance(const QString& lockPath = {});
QString defaultLockPath();

// SIGTERM, SIGINT and SIGHUP end the program through the same path as Quit: the
// handler runs on the main thread from the event loop, never inside the signal.
void onTerminationSignal(QObject* context, std::function<void()> handler);

} // namespace App
