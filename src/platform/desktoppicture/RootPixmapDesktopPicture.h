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
// pixmap at all, noPictureFile(). Putting noPictureFile() back on every screen returns
// the root to the server's plain background.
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

    // Stands for "the root had no picture of its own" (a 1 x 1 black PNG).
    QString noPictureFile() const;

    // The picture scaled to cover size, keeping its proportions, centred and cropped.
    static QImage fillAndCrop(const QImage& picture, QSize size);

    // The root property holding our mark.
    static constexpr const char* markProperty = "_VELMORA_ROOT_PICTURE";

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
