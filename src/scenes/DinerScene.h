#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <utility>
#include <vector>

// The late-night diner: a rainy, wet street through the windows, a coffee-cup neon sign
// that now and then stutters out (zap), pendant lamps, a jukebox cycling its colours, a
// wall clock on the real time, steaming coffee and a flickering laptop.
class DinerScene final : public LofiScript {
public:
    DinerScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    std::vector<Sign> signs;  // the coffee cup's timing; its drawing has fixed places
    RainPx rain;
    DropsPx drops;
    RipplesPx ripples;
    SteamPx steam;

    // The windows, then the glass across the street: the rain's region; the first two
    // take the drops. Art pixels.
    static const std::vector<ARect>& windows();
    // The pendant lamps (x, y, radius); art pixels.
    static const std::vector<Vec3>& lamps();

    // Windows across the street; art pixels.
    static const std::vector<ARect>& far();
    // The big window; art pixels.
    static const std::vector<std::pair<float, float>>& glass1();
    // The side window; art pixels.
    static const std::vector<std::pair<float, float>>& glass2();
    // Things before the windows; art pixels.
    static const std::vector<ARect>& front();
};
