#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The rainy greenhouse at night: rain falling beyond the glass, drops running on the panes,
// banks of mist drifting through the garden, string lights under the roof, steam from the
// teapot and the laptop's glow. Art pixels; raises no flag.
class GreenhouseScene final : public LofiScript {
public:
    GreenhouseScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The panes that collect drops; art pixels.
    static const std::vector<ARect>& panes();
    // Things in the foreground, cut out of the garden; art pixels.
    static const std::vector<ARect>& front();

    // A bank of mist: centre, radius, drift to the right (px/s), alpha.
    struct Puff {
        float x = 0, y = 0, r = 0, v = 0, al = 0;
    };

    // State, open to the tests.
    const std::vector<Twinkle> bulbs;
    RainPx rain;
    DropsPx drops;
    std::vector<Puff> mist;
    SteamPx steam;
};
