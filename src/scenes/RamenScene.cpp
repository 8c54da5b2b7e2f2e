/*
 * Sets up signs, lanterns and bulbs with random phases once, then redraws the switched-on effects
 * each frame from the time t, while rain, ripples and steam advance by dt. Besides drawing, each
 * frame writes flags->zap, so flags must point to a valid object before frame() runs.
 */
#include "scenes/RamenScene.h"

#include "lofi/LofiData.h"
#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPuddles.h"

#include <cmath>

const std::vector<ARect>& RamenScene::panes()
{
    // The second and third entries meet at y 111 and form one L-shaped opening. The rain in
    // frame() is given these same rectangles.
    static const std::vector<ARect> shape{{208, 58, 251, 90}, {208, 99, 251, 111}, {237, 111, 251, 144}, {259, 56, 311, 158}};
    return shape;
}

RamenScene::RamenScene()
    : bowl(106, 129, 0.07f, 2.8f, 7, 11, rgb(240, 235, 225), 0.26f),
      pot1(82.6f, 79, 0.12f, 3, 8, 5, rgb(240, 235, 225), 0.24f),
      pot2(61, 88, 0.2f, 2.6f, 7, 3, rgb(240, 235, 225), 0.2f)
{
    // Draws in order: each sign's next and phase, each lantern's phase, each bulb's phase.
    signs = makeSigns({{{232, 57, 269, 65}, rgb(90, 190, 255)},
                       {{280, 54, 311, 62}, rgb(255, 120, 110)},
                       {{265, 84, 271, 100}, rgb(255, 130, 170)},
                       {{219, 97, 230, 111}, rgb(255, 120, 100)}});
    // Each entry packs x, y and size into a Vec3.
    const Vec3 lanternTable[] = {{36.8f, 16.2f, 18}, {115.2f, 49.6f, 11}, {155.2f, 44.8f, 11}};
    for (const Vec3& l : lanternTable)
        lanterns.push_back({l.x, l.y, Rnd::range(0, 6), 0, l.z});
    // Bulb places are stored as fractions of the 320 by 180 art, so 0.5, 0.5 lands at 160, 90.
    for (const Vec3& b : LofiData::ramenBulbs())
        bulbs.push_back({320 * b.x, 180 * b.y, Rnd::range(0, 6), 0, 0});
}

void RamenScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        puddleRowsPx(n, t, 100, 157, {1.4f, 1.1f}, 2);
        ripples.step(n, dt, {237, 104, 311, 156}, 2, 0.07f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, panes(), 80, rgb(150, 175, 235), 0.12f, 1);
    // The flag is written in both branches; without the else, a zap that was on when the neon was
    // switched off would stay set.
    if (on.has(QStringLiteral("neon")))
        flags->zap = neonStep(signs, dt, neonPx(n, a, t));
    else
        flags->zap = false;

    if (on.has(QStringLiteral("lanterns"))) {
        for (const Twinkle& l : lanterns) {
            const float s = std::sin(l.ph + 1.1f * t);
            // Drawn before the test below, so each lantern uses one draw per frame whether or not
            // it glows.
            const float u = Rnd::unit();
            const float f = 0.12f + 0.05f * s + 0.02f * u - 0.01f;
            if (1.6f * l.r > 0 && f > 0)
                a.glow(l.x, l.y, 1.6f * l.r, rgb(255, 110, 70), f);
        }
    }
    if (on.has(QStringLiteral("lights"))) {
        for (const Twinkle& b : bulbs) {
            // Squaring k keeps the bulbs dim for longer than a plain sine: k = 0.5 gives 0.1625,
            // below the midpoint of the 0.1 to 0.35 range.
            const float k = 0.5f + 0.5f * std::sin(b.ph + 1.4f * t);
            a.glow(b.x, b.y, 5, rgb(255, 200, 120), 0.25f * k * k + 0.1f);
        }
    }
    if (on.has(QStringLiteral("steam")))
        bowl.step(n, dt);
    if (on.has(QStringLiteral("pots"))) {
        pot1.step(n, dt);
        pot2.step(n, dt);
    }
}
