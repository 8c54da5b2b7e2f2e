#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPainted.h"

#include <vector>

// The study at night, the scene of the very first start: rain beyond the tall window,
// curtains stirring in a breeze, cars on the wet street far below, the city's lights with
// two pulsing red ones, the desk lamp, the laptop's restless screen and a steaming mug.
// Fractions of the painting, sizes scaled by W / 1440; no flags.
class StudyScene final : public LofiScript {
public:
    struct Car {
        bool toward = false;  // drives toward the viewer (headlights), else away (tail lights)
        float t = 0;          // age
        float life = 0;       // seconds the trip lasts
    };

    // Where a car's lights are at its age, as fractions of the painting, how large (in
    // units of W / 1440) and how faded in or out.
    struct CarLook {
        Vec2 at;
        float size = 0;
        float fade = 0;
        Vec3 col;
    };
    static CarLook look(const Car& car);

    // Draws, in order: the first car's countdown, one per skyline light (is it lit?), then a
    // phase and a speed per lit one.
    StudyScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The window: what is seen outside; fractions of the painting.
    static const Polygon& outside();

    // The scene's state, open so that tests can set up a moment.
    const std::vector<ARect> curtains;  // left, right
    std::vector<Car> cars;
    float carT = 0;  // seconds to the next car
    const std::vector<Twinkle> twinkles;
    const std::vector<Vec2> red;  // the two highest lights of the skyline
    RainSm rain;
    SteamSm steam;

private:
    static std::vector<Twinkle> lit();
};
