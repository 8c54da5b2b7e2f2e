#pragma once

#include "platform/desktoppicture/DesktopPicture.h"
#include "platform/desktoppicture/ToolRunner.h"

#include <memory>

// XFCE keeps a picture per monitor and workspace in the xfce4-desktop channel of
// xfconf, under "/backdrop/screen0/monitor<output>/workspace<n>/last-image"; it is read
// and written with xfconf-query. Our pictures are set zoomed (image-style 5) on every
// workspace of the screen's monitor.
class XfconfDesktopPicture final : public DesktopPicture {
public:
    // Nothing when xfconf-query is missing or the channel cannot be listed.
    static std::unique_ptr<XfconfDesktopPicture> make(std::shared_ptr<ToolRunner> runner);

    std::optional<QString> picture(const DesktopScreen& screen) override;
    bool setPictures(const std::vector<PictureAssignment>& pictures) override;
    // Each monitor's "last-image" and "image-style" properties that setPictures() would
    // write, with their values (null where a property does not exist yet).
    QJsonObject settings(const std::vector<DesktopScreen>& screens) override;
    // Each property back where it still holds ours (one of our files, style 5); one that
    // did not exist before is removed again.
    void putBack(const QJsonObject& before, const IsOurs& isOurs) override;

private:
    explicit XfconfDesktopPicture(std::shared_ptr<ToolRunner> runner) : runner_(std::move(runner)) {}
    // The "last-image" properties of a monitor, lowest workspace first.
    QStringList imageProperties(const QString& screenId);
    // What setPictures() writes for a screen: its image properties, or the first
    // workspace's when the monitor has none yet.
    QStringList writtenProperties(const QString& screenId);
    std::optional<QString> value(const QString& property);
    ToolRunner::Result query(const QStringList& arguments);

    std::shared_ptr<ToolRunner> runner_;
};
