#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPainted.h"

#include <vector>

// The reading room at midnight: rain beyond the two arched windows and drops running down
// the glass, distant lightning lighting up the windows and faintly the room, three banker's
// lamps flickering under their green shades, the wall clock's red second hand on the real
// time, dust in the lamplight and steam off a mug.
class LibraryScene final : public LofiScript {
public:
    // Seconds to the next flash, seconds left of the current one.
    struct Bolt {
        float next = 0;
        float left = 0;
    };

    LibraryScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The lightning's brightness e seconds into a flash: a bright stroke, a dip, a second
    // stroke, then a fade.
    static float flash(float e);

    // The rectangle round both windows; fractions of the painting.
    static const Polygon& box();
    // The sixteen panes, left window first, columns outer; fractions of the painting.
    static const std::vector<LofiMask::Quad>& panes();
    // The left window's arched top; fractions of the painting.
    static const Polygon& arch1();
    // The right window's arched top; fractions of the painting.
    static const Polygon& arch2();
    // The banker's lamps: x, y of the light, radius as a fraction of the width, y of the shade;
    // fractions of the painting.
    static const std::vector<LofiMask::Quad>& lamps();
    // Where the clock's hub is and how long its hand, as fractions of the painting.
    static constexpr Vec2 clockCentre{0.5078f, 0.1044f};
    static constexpr float clockLength = 0.026f;
    // Where the steam leaves the mug.
    static constexpr Vec2 mug{0.75f, 0.765f};

    Bolt bolt;
    RainSm rain;
    DropsSm drops;
    SteamSm steam;
    Motes motes;

private:
    void lightning(Sketch& a, float W, float H, float dt);
    void clock(Sketch& n, float W, float H, float s) const;
};
