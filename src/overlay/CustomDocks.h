#pragma once

#include "platform/x11/WindowList.h"

#include <QRectF>
#include <QString>

#include <optional>

class Clock;

// A custom dock program ("PelvaneDock") draws its bar inside a larger window of its own;
// its settings file says where the bar lies. Read only, never written:
// "PelvaneDock/config.json" in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share). Of the JSON object only the member "appearance" is read, itself an
// object with "iconSize" (number, else 50), "magnification" (number, else 1.5),
// "position" (string, else "bottom") and "cornerRadius" (number, else 20), each defaulted
// on its own. A file that is missing, unreadable, not JSON or of another shape leaves the
// dock without a bar: no snow settles on it.
//
// The settings are cached for the process: the file's modification date is looked at no
// more than once every 2 seconds, and only while a custom dock window is met in a window
// list; a new date reads the file again. Main thread only; nothing is locked.
namespace CustomDocks {

// The owner name of the custom dock's window in the window list.
inline constexpr const char* ownerName = customDockOwnerName;

struct Bar {
    QRectF rect;              // window-server coordinates
    double cornerRadius = 0;
};

// The bar inside the custom dock's window rectangle (window-server coordinates): only with
// settings whose position is exactly "bottom"; m = iconSize * max(magnification - 1, 0)
// is the room of the magnified icons above it; the bar is (width - 3m - 60) x
// (height - m - 40), centred horizontally and resting on the window's bottom edge, with
// radius min(height / 2, cornerRadius); none unless 16 < its height < 220 and its width > 60.
std::optional<Bar> pelvaneBar(const QRectF& window);

// Rereads the settings when the file changed, at most once every 2 seconds.
void reloadPelvaneIfNeeded();

// Where the settings file is looked for.
QString settingsPath();

// For tests: another settings file (empty: the real one), another clock (null: the media
// clock), and the cache back to its state at start.
void setSettingsPathForTests(const QString& path);
void setClockForTests(const Clock* clock);
void resetForTests();

} // namespace CustomDocks
