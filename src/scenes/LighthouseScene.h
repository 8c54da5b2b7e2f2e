#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The room at the top of a lighthouse: the night sea rippling and glittering under the moon
// through four tall panes, twinkling stars, the beam sweeping past every 16 seconds, a distant
// ship's portholes and masthead light, and inside an oil lamp, a stove (which raises
// `fireOn`), a radio dial and a steaming mug. Art pixels.
class LighthouseScene final : public LofiScript {
public:
    LighthouseScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The four window panes; art pixels.
    static const std::vector<ARect>& panes();
    // The window posts; art pixels.
    static const std::vector<ARect>& posts();
    // Each pane below the horizon; art pixels.
    static const std::vector<ARect>& sea();

    // A glitter on the sea: left end and row, age, life, length in whole pixels, peak alpha.
    struct Glint {
        float x = 0, y = 0, t = 0, life = 0, len = 0, al = 0;
    };

    // State, open to the tests.
    const std::vector<Twinkle> stars;
    const std::vector<Twinkle> portholes;
    std::vector<Glint> glints;
    float gT = 0;  // seconds to the next glint
    SteamPx steam;

private:
    void swell(Sketch& n, Sketch& a, float t, float dt);
    void twinkle(Sketch& a, float t) const;
};
