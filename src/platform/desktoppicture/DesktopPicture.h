#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>
#include <functional>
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

    // Tells one of the program's own picture files from the user's.
    using IsOurs = std::function<bool(const QString& file)>;
    // Everything setPictures() may change on these screens, as it is now (a desktop's
    // light and dark pictures and their scaling, per-monitor properties, the root's picture
    // or plain colour), in a form that can be kept on disk. Empty when nothing is known.
    virtual QJsonObject settings(const std::vector<DesktopScreen>& screens)
    {
        (void)screens;
        return {};
    }
    // Puts settings() taken earlier back, each one only where it still holds what
    // setPictures() wrote: what the user changed since stays as they left it. Settings of
    // another kind of backend are passed over.
    virtual void putBack(const QJsonObject& before, const IsOurs& isOurs)
    {
        (void)before;
        (void)isOurs;
    }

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
    // Every backend's settings, each marked with the backend's kind ("kind").
    QJsonObject settings(const std::vector<DesktopScreen>& screens) override;
    void putBack(const QJsonObject& before, const IsOurs& isOurs) override;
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
        for (const PictureAssignment& p : pictures) {
            shown[p.screen.id] = p.file;
            scaling[p.screen.id] = p.scaling;
        }
        return true;
    }
    QJsonObject settings(const std::vector<DesktopScreen>& screens) override
    {
        if (!keepsSettings)
            return {};
        QJsonObject files, scalings;
        for (const DesktopScreen& screen : screens) {
            const auto it = shown.find(screen.id);
            if (it == shown.end())
                continue;
            files.insert(screen.id, it->second);
            const auto how = scaling.find(screen.id);
            scalings.insert(screen.id, how != scaling.end() && how->second == PictureScaling::fill ? "fill" : "standard");
        }
        return QJsonObject{{"kind", "memory"}, {"shown", files}, {"scaling", scalings}};
    }
    void putBack(const QJsonObject& before, const IsOurs& isOurs) override
    {
        if (before.value("kind").toString() != QLatin1String("memory"))
            return;
        const QJsonObject files = before.value("shown").toObject();
        const QJsonObject scalings = before.value("scaling").toObject();
        for (auto it = files.begin(); it != files.end(); ++it) {
            const auto now = shown.find(it.key());
            if (now == shown.end() || !isOurs(now->second))
                continue;
            now->second = it.value().toString();
            scaling[it.key()] = scalings.value(it.key()).toString() == "fill" ? PictureScaling::fill
                                                                              : PictureScaling::standard;
            ++putBacks;
        }
    }

    std::map<QString, QString> shown;                  // screen id -> file
    std::map<QString, PictureScaling> scaling;         // screen id -> how it was set
    int putBacks = 0;                                  // screens putBack() changed
    bool keepsSettings = false;                        // settings() and putBack() take part
    std::vector<std::vector<PictureAssignment>> calls; // every setPictures, in order
    bool fails = false;                                // setPictures changes nothing and says so
};
