#pragma once

#include <QRect>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One screen as the desktop picture sees it: a stable name and its frame in the
// pixels of the X root window (top-left origin).
struct DesktopScreen {
    QString id;
    QRect frame;

    bool operator==(const DesktopScreen&) const = default;
};

// The screens connected now.
class DesktopScreens {
public:
    virtual ~DesktopScreens() = default;
    virtual std::vector<DesktopScreen> screens() const = 0;
};

// The screens Qt knows (QGuiApplication::screens()), named by their output ("HDMI-1").
// Needs a QGuiApplication; without one there are no screens.
class QtDesktopScreens final : public DesktopScreens {
public:
    std::vector<DesktopScreen> screens() const override;
};

// A fixed list of screens, for tests.
class FixedDesktopScreens final : public DesktopScreens {
public:
    FixedDesktopScreens() = default;
    explicit FixedDesktopScreens(std::vector<DesktopScreen> list) : list_(std::move(list)) {}
    std::vector<DesktopScreen> screens() const override { return list_; }
    void set(std::vector<DesktopScreen> list) { list_ = std::move(list); }

private:
    std::vector<DesktopScreen> list_;
};

// How a picture meets its screen.
enum class PictureScaling {
    fill,     // scaled to cover the whole screen, keeping proportions; the overflow is cropped
    standard, // the desktop's own default (used when a user's picture is put back)
};

// One picture for one screen.
struct PictureAssignment {
    DesktopScreen screen;
    QString file; // a local image file that exists
    PictureScaling scaling = PictureScaling::fill;
};

// The desktop picture of each screen. Files are absolute local paths.
class DesktopPicture {
public:
    virtual ~DesktopPicture() = default;

    // The picture file the screen shows, or nothing when it shows none this layer can name.
    virtual std::optional<QString> picture(const DesktopScreen& screen) = 0;
    // Shows the pictures; screens not named keep theirs. True when the pictures were set
    // (by at least one backend, for a set of backends).
    virtual bool setPictures(const std::vector<PictureAssignment>& pictures) = 0;

    // The pictures of this session: the X root pixmap, plus the desktop environment's
    // own setting when XDG_CURRENT_DESKTOP names GNOME, Cinnamon, MATE or XFCE.
    // The root pixmap's saved originals go under dataFolder + "/Velmora/Originals".
    static std::unique_ptr<DesktopPicture> system(const std::optional<QString>& dataFolder);
};

// Several backends as one: the first reads, all are set; a backend that fails is passed over.
class DesktopPictures final : public DesktopPicture {
public:
    explicit DesktopPictures(std::vector<std::unique_ptr<DesktopPicture>> backends);
    std::optional<QString> picture(const DesktopScreen& screen) override;
    bool setPictures(const std::vector<PictureAssignment>& pictures) override;
    std::size_t count() const { return backends_.size(); }

private:
    std::vector<std::unique_ptr<DesktopPicture>> backends_;
};

// Pictures kept in memory, for tests: what each screen shows, and every call made.
class MemoryDesktopPicture final : public DesktopPicture {
public:
    std::optional<QString> picture(const DesktopScreen& screen) override
    {
        const auto it = shown.find(screen.id);
        return it == shown.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool setPictures(const std::vector<PictureAssignment>& pictures) override
    {
        calls.push_back(pictures);
        if (fails)
            return false;
        for (const PictureAssignment& p : pictures)
            shown[p.screen.id] = p.file;
        return true;
    }

    std::map<QString, QString> shown;                  // screen id -> file
    std::vector<std::vector<PictureAssignment>> calls; // every setPictures, in order
    bool fails = false;                                // setPictures changes nothing and says so
};

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; nothing when neither is known.
std::optional<QString> userDataFolder();
