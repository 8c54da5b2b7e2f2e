#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The room fire test (--fire-test <folder>): the fire of room paintings drawn offscreen in
// fixed fire states, written as close-ups of the firebox to look at. Needs the GPU context
// (a QGuiApplication); main thread only, every frame waited for.
namespace Bench {

// One fire state in one room painting.
struct FireJob {
    QString name;
    QString scene;
    QString time;
    float intensity = 0;
    float logs = 0;
    float charAmt = 0;
    bool operator==(const FireJob&) const = default;
};

// The jobs of a run: with TOLVEK_FIRE_TEST set, two per room it names (split at commas,
// empty pieces dropped), "<room>_full" and "<room>_low", at TOLVEK_FIRE_TIME (else
// "night"); otherwise the six built-in jobs.
std::vector<FireJob> fireJobs();

// The scene times every job is drawn at, one file each.
inline constexpr float fireFrameTimes[] = {11.3f, 11.45f, 11.6f, 14.0f};

using FirePrinter = std::function<void(const QString& line)>;

// Draws every job into `folder` (made with its parents): "<name>_<k>.png" for k = 0 to 3,
// and with TOLVEK_FIRE_TEST set the whole room once as "<name>_room.png" for the "_full"
// jobs. Rooms that do not load and files that cannot be written are skipped silently.
// Prints "fire test written to <folder>" at the end.
void fireTest(const QString& folder, const FirePrinter& print);
void fireTest(const QString& folder);

} // namespace Bench
