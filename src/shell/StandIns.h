#pragma once

#include "shell/DesktopParts.h"

class Defaults;

// What stands in for the desktop parts whose subsystems are not in the program yet. Each is
// chosen so that the program does something useful without the part: with no lofi scenes
// the room or the fireplace window shows.
// Each is replaced by the real part's adapter when its subsystem arrives.
namespace StandIns {

// A catalogue that holds no scenes yet: a stored "lofiScene" finds nothing.
class EmptyLofiCatalogue final : public LofiCatalogue {
public:
    std::vector<LofiSceneInfo> all() const override { return {}; }
    std::optional<LofiSceneInfo> named(const QString&) const override { return std::nullopt; }
    std::optional<QString> stillPicture(const QString&) const override { return std::nullopt; }
    std::unique_ptr<LofiDesk> makeWindow(const ScreenInfo&, const LofiSceneInfo&) override { return nullptr; }
};

// The lofi sound's switch ("lofiSound", on when absent) without an engine behind it.
class SilentLofiSound final : public LofiSoundEngine {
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

