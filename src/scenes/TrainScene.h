#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The night train: city lights and catenary poles stream past the two panes (now and then
// an iron bridge), raindrops sit on the glass and some run sideways in the air stream, the
// cup steams, the reading lamp flickers and the carriage sways. Art pixels; no flags.
class TrainScene final : public LofiScript {
public:
    struct Light {
        float x = 0, y = 0;  // left end of the streak
        float v = 0;         // speed to the left, px/s
        float len = 0;       // streak length
        float h = 0;         // streak height
        Vec3 col;
        float al = 0;
    };
    struct Pole {
        float x = 0;
        float v = 0;
        bool girder = false;  // part of a bridge
    };
    struct Drop {
        float x = 0, y = 0;
        bool run = false;  // streaks sideways
        float t = 0;       // age
        float life = 0;
        std::vector<Vec2> trail;  // the runner's last positions, oldest first, at most 6
    };

    // Two draws: the first pole's and the first bridge's countdowns.
    TrainScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;
    // The carriage's double knock at every rail joint on a slow rocking; 0 without "sway".
    float sway(float t, const LofiOn& on) override;

    // The lower and the upper pane; the lights and poles are culled at the first one's left edge; art pixels.
    static const std::vector<ARect>& panes();
    // The colours of the passing lights.
    static const std::vector<Vec3>& palette();

    // The scene's state, open so that tests can set up a moment.
    std::vector<Light> lights;
    float lT = 0;  // seconds to the next light
    std::vector<Pole> poles;
    float pT = 0;      // seconds to the next pole
    float bridge = 0;  // seconds of bridge left
    float bT = 0;      // seconds to the next bridge
    std::vector<Drop> drops;
    float dT = 0;  // seconds to the next drop
    SteamPx steam;
};
