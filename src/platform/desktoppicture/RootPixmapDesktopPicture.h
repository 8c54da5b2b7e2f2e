#pragma once

#include "platform/desktoppicture/DesktopPicture.h"

#include <QImage>
#include <map>
#include <memory>

// The X root window's background pixmap, the desktop picture of plain window managers.
//
// Setting: one pixmap the size of the root window, composed per screen, made on a
// connection of its own that is closed with its resources kept (RetainPermanent), so the
// picture stays after this process ends. It is published in "_XROOTPMAP_ID" and
// "ESETROOT_PMAP_ID" for terminals and compositors that draw the desktop behind them.
// Our pixmap also carries a mark on the root window (its id, a fingerprint of its pixels
// and the file shown on each screen), so a picture of ours left behind by a crash is
// still known as ours. Setting again frees our earlier pixmap; another program's is left
// alone.
//
// Reading: for our pixmap, the file recorded for the screen; for anyone else's, that
// screen's part of it saved as "<originals>/<screen>.png", so it can be put back; with no
// pixmap, the root's plain colour as a one-pixel "<originals>/plain-rrggbb.png"
// (xsetroot -solid), or noPictureFile() when it shows black or a pattern. Putting a plain
// colour back on every screen makes it the root's background colour again;
// noPictureFile() returns the root to the server's own background.
class RootPixmapDesktopPicture final : public DesktopPicture {
public:
    // display: an X display name, empty for $DISPLAY. originalsFolder: where the pictures
    // found before ours are saved; empty when they cannot be saved.
    explicit RootPixmapDesktopPicture(QString originalsFolder, const QString& display = {});
    ~RootPixmapDesktopPicture() override;
    RootPixmapDesktopPicture(const RootPixmapDesktopPicture&) = delete;
    RootPixmapDesktopPicture& operator=(const RootPixmapDesktopPicture&) = delete;

    bool connected() const;

    std::optional<QString> picture(const DesktopScreen& screen) override;
    bool setPictures(const std::vector<PictureAssignment>& pictures) override;
    // What each screen shows when the root is not ours: the files picture() gives.
    QJsonObject settings(const std::vector<DesktopScreen>& screens) override;
    // Those pictures back, when the root still shows ours.
    void putBack(const QJsonObject& before, const IsOurs& isOurs) override;

    // Stands for "the root had no picture of its own" (a 1 x 1 black PNG).
    QString noPictureFile() const;
    // The one-pixel file that stands for a plain colour, and back.
    QString plainColourFile(QRgb colour) const;
    std::optional<QRgb> plainColour(const QString& file) const;
    // The colour the root shows without a pixmap, when it is one plain colour.
    std::optional<QRgb> rootColour();

    // The picture scaled to cover size, keeping its proportions, centred and cropped.
    static QImage fillAndCrop(const QImage& picture, QSize size);

    // The root property holding our mark.
    static constexpr const char* markProperty = "_VELMORA_ROOT_PICTURE";

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
