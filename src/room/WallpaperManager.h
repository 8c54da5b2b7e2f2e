#pragma once

#include "platform/XdgFolders.h"
#include "platform/desktoppicture/DesktopPicture.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>
#include <memory>
#include <optional>

class Clock;
class Defaults;

// The real desktop picture of every screen follows what the program shows: the room
// painting for the time of day, or a lofi scene's still. The picture is copied into our
// own "Velmora/Wallpapers" folder in the user's data folder and that copy is set on
// every screen, filling it. Each screen's own picture is remembered first (the setting
// "originalWallpapers", by screen name), so that it can be put back when the fireplace
// window returns, at quit, and from the menu. Also works out the time of day from the sun.
//
// Main thread only; everything here is synchronous.
class WallpaperManager final {
public:
    struct SunPosition {
        double elevation; // degrees
        bool morning;     // before solar noon
    };

    // dataFolder: the user's data folder ($XDG_DATA_HOME); without one, showRoom does
    // nothing. The clock and time zone serve currentVariant().
    WallpaperManager(Defaults& defaults, std::shared_ptr<DesktopPicture> desktop,
                     std::shared_ptr<const DesktopScreens> screens,
                     std::optional<QString> dataFolder = XdgFolders::dataHome());
    WallpaperManager(Defaults& defaults, std::shared_ptr<DesktopPicture> desktop,
                     std::shared_ptr<const DesktopScreens> screens, std::optional<QString> dataFolder,
                     const Clock& clock, QTimeZone zone);

    // Makes the picture (a local image file) the desktop picture of every screen, unless
    // our copy of it already shows everywhere. Nothing happens when it cannot be copied.
    void showRoom(const QString& picture);
    // When we have set a picture since launch, or a run that ended without putting the
    // user's desktop back left its record: every setting the desktop had before our first
    // picture (both of GNOME's pictures and their scaling, XFCE's properties, the root's
    // picture or plain colour) goes back where it still holds ours, then the user's own
    // picture goes back on every screen that still shows one of ours.
    void putBackTheirs();
    // "Restore My Wallpaper": wallpaperOn becomes false and every remembered picture goes back.
    void restoreOriginals();

    // Our copy last set on the screens; none at launch and after putBackTheirs().
    const std::optional<QString>& roomPicture() const { return roomPicture_; }
    // "<data>/Velmora/Wallpapers"; none without a data folder.
    std::optional<QString> wallpapersFolder() const;
    // "<data>/Velmora/Desktop Before.json": the desktop's settings before our first picture,
    // kept from just before that picture is set until they are put back; none without a
    // data folder.
    std::optional<QString> keptDesktopFile() const;
    // Whether such a record is held (taken now, or left by an earlier run).
    bool keepsDesktop() const { return keptDesktop_.has_value(); }
    // Whether a picture file is one of our copies (ours, or the earlier prototype's).
    bool isOurs(const QString& file) const;
    // Lofi scenes whose stills ("<id>.jpg") count as our copies when old copies are removed.
    void setSceneIds(QStringList ids) { sceneIds_ = std::move(ids); }

    // The time of day now, by this manager's clock, time zone and "latitude".
    QString currentVariant() const;

    // The sun by the NOAA general solar position formulas: a date, a latitude and a
    // longitude in degrees (north and east positive).
    static SunPosition sun(const QDateTime& date, double lat, double lon);
    // "night", "dawn", "day", "sunset" or "dusk" for a date, in the system's time zone with
    // the standard settings' latitude.
    static QString variant(const QDateTime& date);
    // The same in a given zone: its standard meridian (summer time left out) stands for
    // the longitude.
    static QString variant(const QDateTime& date, const QTimeZone& zone, double latitude);
    // The time of day for a sun position.
    static QString variant(SunPosition sun);
    // "latitude" from the settings, 50 when absent or not a number.
    static double latitude(const Defaults& defaults);

    // Whether a file may be handed to the desktop: a local image file that exists (or a
    // desktop's slideshow description, which GNOME keeps as its picture).
    static bool isPictureFile(const QString& path);
    // A remembered URL string as a local picture file, when it is one.
    static std::optional<QString> rememberedFile(const QString& urlString);

private:
    struct Reading {
        DesktopScreen screen;
        std::optional<QString> picture;
    };

    std::vector<Reading> readScreens();
    std::optional<QString> installedCopy(const QString& picture);
    // Both false when their record could not be written: the desktop is then left alone,
    // since a kill would otherwise lose the way back to it.
    bool rememberOriginals(const std::vector<Reading>& readings);
    void removeOldCopies(const QString& copy);
    bool keepDesktop(const std::vector<Reading>& readings);
    void loadKeptDesktop();

    Defaults& defaults_;
    std::shared_ptr<DesktopPicture> desktop_;
    std::shared_ptr<const DesktopScreens> screens_;
    std::optional<QString> dataFolder_;
    const Clock& clock_;
    QTimeZone zone_;
    QStringList sceneIds_;
    std::optional<QString> roomPicture_;
    std::optional<QJsonObject> keptDesktop_;
    // The record could not be written last time: told once, not at every picture.
    bool recordFailing_ = false;
};
