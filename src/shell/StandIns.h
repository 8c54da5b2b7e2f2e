#pragma once

#include "shell/DesktopParts.h"

class Defaults;

// What stands in for the desktop parts whose subsystems are not in the program yet. Each is
// chosen so that the program does something useful without the part: with no room windows
// and no lofi scenes the fireplace window shows, with no overlays nothing covers the screens.
// Each is replaced by the real part's adapter when its subsystem arrives.
namespace StandIns {

// Room windows cannot be made yet: the room counts as not enabled (see AppDelegate).
class NoRoomDesks final : public RoomDeskFactory {
public:
    bool available() const override { return false; }
    std::unique_ptr<RoomDesk> make(const ScreenInfo&, std::shared_ptr<const RoomScene>, FireModel&,
                                   FireAudio&) override
    {
        return nullptr;
    }
};

// No overlay windows yet.
class NoOverlays final : public OverlayFactory {
public:
    std::shared_ptr<ScreenOverlay> make(const ScreenInfo&) override { return nullptr; }
};

// A catalogue that holds no scenes yet: a stored "lofiScene" finds nothing.
class EmptyLofiCatalogue final : public LofiCatalogue {
public:
    std::vector<LofiSceneInfo> all() const override { return {}; }
    std::optional<LofiSceneInfo> named(const QString&) const override { return std::nullopt; }
    std::optional<QString> stillPicture(const QString&) const override { return std::nullopt; }
    std::unique_ptr<LofiDesk> makeWindow(const ScreenInfo&, const LofiSceneInfo&) override { return nullptr; }
};

// The lofi sound's switch ("lofiSound", on when absent) without an engine behind it.
class SilentLofiSound final : public LofiSound {
public:
    explicit SilentLofiSound(const Defaults& defaults);
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    void setScene(const std::optional<LofiSceneInfo>&, LofiDesk*) override {}
    void refresh() override {}
    void update() override {}

private:
    bool enabled_ = true;
};

} // namespace StandIns

namespace StandIns {

// The fireplace panel before its window exists: it keeps its place and state and shows
// nothing.
class HiddenFireplace final : public FireplacePanel {
public:
    explicit HiddenFireplace(std::function<std::vector<ScreenInfo>()> screens) : screens_(std::move(screens)) {}
    QRectF frame() const override { return frame_; }
    bool isVisible() const override { return visible_; }
    void orderFront() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    bool isDragging() const override { return false; }
    void setHover(PollRules::Hit) override {}
    bool ignoresMouse() const override { return ignores_; }
    void setIgnoresMouse(bool ignores) override { ignores_ = ignores; }
    bool isPaused() const override { return paused_; }
    void setPaused(bool paused) override { paused_ = paused; }
    void setCold(float) override {}
    void restorePosition() override { placeDefault(); }
    void savePosition() override {}
    void placeDefault() override;
    void setCompositing(bool) override {}

private:
    std::function<std::vector<ScreenInfo>()> screens_;
    QRectF frame_{0, 0, 260, 200};
    bool visible_ = false;
    bool ignores_ = true;
    bool paused_ = false;
};

} // namespace StandIns
