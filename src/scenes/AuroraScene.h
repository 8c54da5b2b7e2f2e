#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The aurora cabin at night: northern lights shimmer over a starry sky while snow falls
// outside the big window; a stove fire burns (raising `fireOn` for the sound), the kettle
// and a mug steam and a laptop screen glows.
class AuroraScene final : public LofiScript {
public:
    AuroraScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The window; art pixels.
    static const std::vector<std::pair<float, float>>& window();
    // Things standing before the window; art pixels.
    static const std::vector<ARect>& front();
    // The telescope before the window; art pixels.
    static const std::vector<std::pair<float, float>>& scope();
    // How snow falls outside the window.
    static const WindowSnow& snowfall();

    // Height in art pixels of flame column i (208...229) for a random draw u.
    static int flameHeight(int i, float t, float u);

    // For tests.
    const std::vector<WindowSnow::F>& flakes() const { return flakes_; }
    std::vector<WindowSnow::F>& flakesForTest() { return flakes_; }
    const std::vector<Twinkle>& stars() const { return stars_; }

private:
    std::vector<Twinkle> stars_;
    std::vector<WindowSnow::F> flakes_;
    SteamPx kettle_;
    SteamPx mug_;
};
