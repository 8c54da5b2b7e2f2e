#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <utility>
#include <vector>

// The night bus: a rainy street with neon signs, wet tarmac and passing cars seen through
// the windows, drops on the glass, swaying hand straps, a ceiling light that now and then
// flickers out (flick) and a stop button that lights up when pressed. zap while a sign
// flickers.
class BusScene final : public LofiScript {
public:
    BusScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    std::vector<Sign> signs;
    Tube tube;
    float bell = 0;  // seconds to the next stop request
    float lit = 0;   // seconds the stop light stays bright
    RainPx rain;
    DropsPx drops;
    RipplesPx ripples;
    CarsPx cars;

    // The lane's height at x, as the cars follow it.
    static float road(float x);
    // The span [x0, x1] a strap's rows are redrawn over: its rectangle widened by two pixels
    // each side, cut at the pole before the straps; x1 <= x0 when nothing is drawn.
    static std::pair<float, float> strapSpan(const ARect& strap);

    // The three windows' rectangles, then the glass across the aisle; art pixels.
    static const std::vector<ARect>& boxes();
    // Glass seen across the aisle; art pixels.
    static const std::vector<ARect>& far();
    // Window glass, upper part of window 1; art pixels.
    static const std::vector<std::pair<float, float>>& win1hi();
    // Window glass, lower part of window 1; art pixels.
    static const std::vector<std::pair<float, float>>& win1lo();
    // Window glass, upper part of window 2; art pixels.
    static const std::vector<std::pair<float, float>>& win2hi();
    // Window glass, lower part of window 2; art pixels.
    static const std::vector<std::pair<float, float>>& win2lo();
    // Window glass, upper part of window 3; art pixels.
    static const std::vector<std::pair<float, float>>& win3hi();
    // Window glass, lower part of window 3; art pixels.
    static const std::vector<std::pair<float, float>>& win3lo();
    // The hanging straps; art pixels.
    static const std::vector<ARect>& straps();
    // All the bus's glass: the six window halves and the glass across the aisle.
    static LofiMask glass();
};
