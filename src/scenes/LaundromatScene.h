#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The night laundromat: washing drums that turn, rest and reverse with clothes tumbling
// inside, a tube light that now and then flickers and dims the shop, rain, drops and
// puddles behind the shop window, four neon signs, a wall clock on the real time and a
// steaming cup. Raises zap while a sign flickers and flick while the tube does.
class LaundromatScene final : public LofiScript {
public:
    struct Cloth {
        float a = 0;  // angle on the drum
        float r = 0;  // distance from the centre, a fraction of the radii
        Vec3 c;
        float w = 0;  // width in pixels, 2 or 3
    };
    struct Drum {
        float x = 0, y = 0, rx = 0, ry = 0;  // the drum's round window
        float ang = 0;
        float dir = 1;   // +1 or -1
        float spin = 0;  // rad/s
        float run = 0;   // seconds of turning left
        float rest = 0;  // seconds of standstill left
        std::vector<Cloth> clothes;
    };
    // The tube's flicker timers (its own ranges, longer than a sign's).
    struct TubeTimer {
        float next = 0, burst = 0, tog = 0;
        bool off = false;
    };

    LaundromatScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    std::vector<Drum> drums;
    std::vector<Sign> signs;
    TubeTimer tube;
    RainPx rain;
    DropsPx drops;
    RipplesPx ripples;
    SteamPx steam;

    // The eight drum windows (centre x, centre y, radius x, radius y); art pixels.
    static const std::vector<LofiMask::Quad>& drumShapes();
    // The shop-window panes; art pixels.
    static const std::vector<ARect>& panes();
    // The clothes' colours.
    static const std::vector<Vec3>& PAL();
};
