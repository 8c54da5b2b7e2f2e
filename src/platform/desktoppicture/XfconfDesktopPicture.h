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

private:
    explicit XfconfDesktopPicture(std::shared_ptr<ToolRunner> runner) : runner_(std::move(runner)) {}
    // The "last-image" properties of a monitor, lowest workspace first.
    QStringList imageProperties(const QString& screenId);
    ToolRunner::Result query(const QStringList& arguments);

    std::shared_ptr<ToolRunner> runner_;
};
