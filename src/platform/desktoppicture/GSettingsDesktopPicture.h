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
    // The picture keys (GNOME's light and dark ones) and "picture-options", as they are.
    QJsonObject settings(const std::vector<DesktopScreen>& screens) override;
    // Each key back where it still holds ours: a picture key showing one of our files, the
    // options still at our 'zoom'.
    void putBack(const QJsonObject& before, const IsOurs& isOurs) override;

    // GVariant text: a quoted string literal, and back.
    static QString quote(const QString& text);
    static std::optional<QString> unquote(const QString& literal);

private:
    GSettingsDesktopPicture(Desktop desktop, std::shared_ptr<ToolRunner> runner, bool darkKey);
    std::optional<QString> get(const QString& schema, const QString& key);
    bool set(const QString& key, const QString& value);
    QString schema() const;
    QString pictureKey() const;
    QStringList keptKeys() const;
    // The schema's folder in dconf ("/org/gnome/desktop/background/"), when the settings are
    // kept there and the dconf tool can read them; empty otherwise.
    QString dconfPath() const;
    // A picture key's value (a URI, or MATE's path) as a local path, when it is one.
    std::optional<QString> localFile(const QString& value) const;

    Desktop desktop_;
    std::shared_ptr<ToolRunner> runner_;
    bool darkKey_; // GNOME 42 and later keep a second picture for the dark style
};
