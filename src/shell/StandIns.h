#pragma once

#include "shell/DesktopParts.h"

class Defaults;

// What stands in for the desktop parts whose subsystems are not in the program yet. Each is
// chosen so that the program does something useful without the part.
// Each is replaced by the real part's adapter when its subsystem arrives.
namespace StandIns {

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

