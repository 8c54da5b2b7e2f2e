#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <array>
#include <vector>

// The snowy attic at night: snow falls outside the skylight and the side window, stars
// twinkle in the skylight, the fairy lights' glow travels along their string, and the desk
// lamp, the monitor and a steaming cup glow. Raises no flag.
class AtticScene final : public LofiScript {
public:
    AtticScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The skylight; art pixels.
    static const std::vector<std::pair<float, float>>& sky();
    // How snow falls behind the skylight (0) and the side window (1).
    static const std::array<WindowSnow, 2>& windows();

    // A flake and the window it falls behind.
    struct Flake {
        std::size_t b = 0;
        WindowSnow::F f;
    };

    // For tests.
    const std::vector<Flake>& flakes() const { return flakes_; }
    std::vector<Flake>& flakesForTest() { return flakes_; }
    const std::vector<Twinkle>& stars() const { return stars_; }
    const std::vector<Twinkle>& bulbs() const { return bulbs_; }

private:
    std::vector<Twinkle> bulbs_;
    std::vector<Twinkle> stars_;
    std::vector<Flake> flakes_;
    SteamPx steam_;
};
