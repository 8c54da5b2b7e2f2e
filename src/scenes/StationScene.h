#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The station waiting room: rain on the platform beyond the door and the window panes,
// drops on the panes, puddles, a red signal, a departure board that now and then flips a
// row, a wall clock on the real time, lamps, a stove (fireOn) and steaming tea.
class StationScene final : public LofiScript {
public:
    // The departure board's flip: idle while t <= 0.
    struct Flip {
        float next = 0;  // seconds to the next flip
        int row = 0;     // the row flipping
        float t = 0;     // seconds of the flip left
    };

    StationScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    Flip flip;
    RainPx rain;
    DropsPx drops;
    RipplesPx ripples;
    SteamPx steam;

    // The board's rows, top to bottom: the y of each row's characters.
    static constexpr int boardRows[] = {17, 21, 25, 28, 32};
    // The door and the window band: the rain's region; art pixels.
    static const std::vector<ARect>& rainRegion();
    // The lamps (x, y, radius); art pixels.
    static const std::vector<Vec3>& lamps();

    // The window band: three rows of seven panes, row by row; art pixels.
    static const std::vector<ARect>& panes();
    // Benches and people before the window; art pixels.
    static const std::vector<ARect>& front();
    // The platform posts; art pixels.
    static const std::vector<ARect>& posts();
};
