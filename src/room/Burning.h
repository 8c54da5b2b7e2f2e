#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Alerts;
class QObject;
class Defaults;
class Thumbnailer;
class Trash;

// Burning dropped files: whether burnt files go to the Trash ("burnToTrash", asked once),
// the alerts, the move to the Trash and the files' pictures. The texts the user sees use
// typographic apostrophes and quotation marks; file names in them are plain text.
//
// Everything burning reaches outside the program goes through one set of services, the
// program's own by default (standard settings, message boxes, the freedesktop Trash and
// thumbnails) and doubles in tests. Main thread only.
class BurnServices final {
public:
    BurnServices(Defaults& defaults, Alerts& alerts, Trash& trashBin, Thumbnailer& thumbnails,
                 std::function<QStringList()> protectedPaths);
    BurnServices(const BurnServices&) = delete;
    BurnServices& operator=(const BurnServices&) = delete;
    ~BurnServices();

    // The program's services, made on first use.
    static BurnServices& standard();

    Defaults& defaults;
    Alerts& alerts;
    Trash& trashBin;
    Thumbnailer& thumbnails;
    // The paths that never burn, nor anything that contains or links to them.
    std::function<QStringList()> protectedPaths;

    // "burnToTrash" when it is a Boolean; nothing when absent or of another type.
    std::optional<bool> toTrash() const;

    // The answer whether burnt files go to the Trash: the stored one at once, else the
    // question "Use the fireplace as a bin?" (its answer stored at once). However many
    // drops arrive meanwhile, one question is open at a time; the drops that wait for it get
    // its answer. `then` runs later on the main queue, never inside this call.
    void consent(std::function<void(bool toTrash)> then);
    bool isAsking() const { return asking_; }

    // An alert later on the main queue; returns at once.
    void tell(const QString& message, const QString& informative);
    // Moves the files to the Trash on a worker thread; a failure is told on the main queue
    // ("Couldn’t move that to the Trash" with the reason), success is silent. Nothing is
    // retried. `done` (optional) runs on the main queue once all are through.
    void trash(const QStringList& paths, std::function<void()> done = {});

    // The picture of a file as a texture of at most 256 pixels on its longer side (its
    // thumbnail, else its icon): made away from the main thread, uploaded on it, handed to
    // `done` on the main thread while `context` lives; none when it cannot be made.
    void picture(const QString& path, QObject* context, std::function<void(GpuTexturePtr)> done);

private:
    bool asking_ = false;
    std::vector<std::function<void(bool)>> waiting_;
};

namespace Burning {

// The texts of the alerts.
inline const QString consentMessage = QStringLiteral("Use the fireplace as a bin?");
inline const QString consentInformative = QStringLiteral(
    "Velmora can move what you throw into the fire to the Trash, so you can tidy up by burning things. "
    "You can always get them back from the Trash.\n\n"
    "Or the fire can burn them just for show and leave your files where they are. "
    "You can change this later in the menu.");
inline const QString consentTrash = QStringLiteral("Move to Trash");
inline const QString consentShow = QStringLiteral("Just for Show");
inline const QString ownMessage = QStringLiteral("Velmora won’t burn itself");
inline const QString ownInformative = QStringLiteral("It’s keeping you warm.");
inline const QString noTrashInformative = QStringLiteral(
    "It’s on a disk without a Trash, so it can’t be put back once it’s gone, and Velmora never deletes anything "
    "for good.");
inline const QString trashFailedMessage = QStringLiteral("Couldn’t move that to the Trash");
inline const QString homeMessage = QStringLiteral("Velmora won’t burn your home folder");
inline const QString homeInformative = QStringLiteral("Everything you keep is in it.");
inline const QString rootMessage = QStringLiteral("Velmora won’t burn the whole computer");
inline const QString rootInformative = QStringLiteral("That folder holds every file there is, yours and the system’s.");
inline const QString inTrashInformative = QStringLiteral(
    "Burning it again would lose the place it came from. Put it back from the Trash first if you want to burn it.");

// "“name” is in the Trash already" for one file, "n items are in the Trash already" for more.
QString inTrashMessage(const QStringList& paths);

// "“name” stays where it is" for one file, "n items stay where they are" for more.
QString noTrashMessage(const QStringList& paths);

// The program's protected paths: its executable, the executable's folder, the installed
// resources, the development assets, the desktop-picture copies and the user's original
// desktop pictures kept to be put back, the home folder and "/".
QStringList protectedPaths();

// Whether a path is a Trash folder or lies in one: the home Trash ("$XDG_DATA_HOME/Trash")
// or a disk's ".Trash-<uid>" or ".Trash/<uid>", by its own path or through links.
bool inTrash(const QString& path);

// Why dropped paths were refused, weightiest last.
enum class Refusal { none, trash, own, home, root };

// The dropped paths that may burn, in the order dropped: paths that no longer exist (or
// links to nothing) left out; every path that is, contains or links to a protected path
// refused (compared through links on both sides); paths in a Trash refused (burnt again
// they would lose their way back); equal files (the same canonical path) kept once, the
// first. The paths kept are as dropped, made absolute and clean: a link dropped burns as
// the link, never as what it points to.
struct Filtered {
    QStringList files;
    bool refused = false;          // some path was refused
    Refusal refusal = Refusal::none; // the weightiest reason
    QStringList inTrash;           // the refused paths that lie in a Trash
};
Filtered filter(const QStringList& dropped, const QStringList& protectedPaths);

// The alert for a refusal (message, informative text); the Trash's names the files.
std::pair<QString, QString> refusalAlert(const Filtered& filtered);

// Pictures at most this many pixels on their longer side, and papers per drop.
constexpr int pictureSide = 256;
constexpr int maxPapers = 12;

// The image as a texture no larger than maxSide pixels on its longer side (only ever made
// smaller), premultiplied RGBA in sRGB, top row first. Main thread (it uploads). Nothing for an
// empty image or when the texture cannot be made.
GpuTexturePtr texture(const QImage& image, int maxSide);
// The size texture() makes: s = min(m / max(w, h), 1), each side max(int(side · s), 1).
QSize textureSize(QSize image, int maxSide);

} // namespace Burning
