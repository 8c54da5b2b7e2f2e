#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The fireplace flat at night: flame columns over two logs with an ember bed, flying flame
// tongues and sparks and the firelight (raising `fireOn` for the sound); rain and drops on
// six window panes, lit city windows beyond that switch on and off, and a steaming cup.
// Art pixels.
class ApartmentScene final : public LofiScript {
public:
    struct Win {
        float x = 0, y = 0;  // centre, whole art pixels
        bool off = false;    // dark
        float next = 0;      // seconds to the next switch
    };
    // A flame tongue or a spark.
    struct Spark {
        float x = 0, y = 0;
        float vx = 0, vy = 0;  // px/s
        float t = 0;           // age
        float life = 0;
    };

    // Two draws per city window: whether it starts dark, then its first countdown.
    ApartmentScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The six window panes: three transom lights, then the two sash windows and the door; art pixels.
    static const std::vector<ARect>& panes();
    // The fire's flame columns and its light.
    static const FlameColumns& columns();
    static const Firelight& firelight();

    // The scene's state, open so that tests can set up a moment.
    std::vector<Win> wins;
    std::vector<Spark> flames;  // flying flame tongues
    std::vector<Spark> sparks;
    float flameAcc = 0;  // flame tongues owed
    RainPx rain;
    DropsPx drops;
    SteamPx steam;
};
