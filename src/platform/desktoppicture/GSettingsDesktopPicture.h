#pragma once

#include "platform/desktoppicture/DesktopPicture.h"
#include "platform/desktoppicture/ToolRunner.h"

#include <memory>

// GNOME, Cinnamon and MATE keep one desktop picture for all screens in GSettings;
// it is read and written with the gsettings tool. Our pictures are set zoomed
// (filling the screen, cropped).
class GSettingsDesktopPicture final : public DesktopPicture {
public:
    enum class Desktop { gnome, cinnamon, mate };

    // Nothing when gsettings is missing or does not know the desktop's schema.
    static std::unique_ptr<GSettingsDesktopPicture> make(Desktop desktop,
                                                         std::shared_ptr<ToolRunner> runner);

    std::optional<QString> picture(const DesktopScreen& screen) override;
    bool setPictures(const std::vector<PictureAssignment>& pictures) override;

    // GVariant text: a quoted string literal, and back.
    static QString quote(const QString& text);
    static std::optional<QString> unquote(const QString& literal);

private:
    GSettingsDesktopPicture(Desktop desktop, std::shared_ptr<ToolRunner> runner, bool darkKey);
    std::optional<QString> get(const QString& schema, const QString& key);
    bool set(const QString& key, const QString& value);
    QString schema() const;
    QString pictureKey() const;

    Desktop desktop_;
    std::shared_ptr<ToolRunner> runner_;
    bool darkKey_; // GNOME 42 and later keep a second picture for the dark style
};
