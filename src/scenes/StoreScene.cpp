#include "scenes/StoreScene.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPuddles.h"

#include <cmath>

namespace {

std::vector<Sign> storeSigns()
{
    return makeSigns({{{153, 63, 168, 70}, rgb(255, 80, 230)},  {{197, 50, 206, 72}, rgb(255, 70, 200)},
                      {{219, 48, 227, 58}, rgb(170, 120, 255)}, {{210, 62, 228, 72}, rgb(255, 200, 60)},
                      {{244, 63, 265, 73}, rgb(255, 140, 60)},  {{272, 61, 282, 74}, rgb(80, 170, 255)},
                      {{296, 65, 316, 72}, rgb(80, 255, 150)}});
}

} // namespace

const std::vector<Vec3>& StoreScene::tubes()
{
    static const std::vector<Vec3> shape{{15, 12, 22}, {115, 12, 22}, {40, 38, 14}, {93, 38, 14}};
    return shape;
}

const std::vector<ARect>& StoreScene::window()
{
    static const std::vector<ARect> shape{{137, 44, 320, 154}};
    return shape;
}

const std::vector<std::pair<float, float>>& StoreScene::glass()
{
    static const std::vector<std::pair<float, float>> shape{{137.0f, 59.0f}, {236.0f, 45.0f}, {320.0f, 44.0f}, {320.0f, 154.0f}, {268.0f, 154.0f}, {137.0f, 112.0f}};
    return shape;
}

const std::vector<ARect>& StoreScene::front()
{
    static const std::vector<ARect> shape{{163.0f, 107.0f, 209.0f, 143.0f}, {150.0f, 96.0f, 166.0f, 128.0f}, {205.0f, 135.0f, 214.0f, 151.0f}, {224.0f, 122.0f, 244.0f, 153.0f}};
    return shape;
}

// The members are made in their declared order, which is the order of the draws: the
// signs' next and phase, the tube, then the cars' first timer.
StoreScene::StoreScene()
    : signs(storeSigns()), tube{6 + 8 * Rnd::unit(), 0, 0, false},
      steam(157, 111, 0.16f, 2.8f, 8, 3, rgb(240, 235, 225), 0.28f)
{
}

void StoreScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        puddleRowsPx(n, t, 100, 153, {1.3f, 1.1f}, 1);
        ripples.step(n, dt, {150, 104, 318, 150}, 1, 0.06f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("cars")))
        cars.step(a, dt, 137, 320, [](float) { return 99.0f; }, {6, 14}, {45, 80}, 1);
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, window(), 120, rgb(150, 175, 235), 0.12f, 1);
    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, window(), 0.08f, 0.35f, 1);
    if (on.has(QStringLiteral("neon")))
        flags->zap = neonStep(signs, dt, neonPx(n, a, t));
    else
        flags->zap = false;

    flags->flick = false;
    if (on.has(QStringLiteral("tube"))) {
        if (tube.step(dt, {14, 30})) {
            flags->flick = true;
            // A long burst picks the tube that goes out at its start; a short one (1.2 s or
            // less) darkens the same tube as the last.
            if (tube.burst > 1.2f)
                which = static_cast<int>(4 * Rnd::unit());
        }
        const std::vector<Vec3>& list = tubes();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Vec3& tb = list[i];
            if (tube.off && static_cast<int>(i) == which) {
                n.rect(tb.x - 0.7f * tb.z, tb.y - 9, tb.x + 0.7f * tb.z, tb.y + 9, rgb(10, 20, 30), 0.45f);
            } else if (tb.z > 0) {
                a.glow(tb.x, tb.y, tb.z, rgb(190, 250, 255), 0.05f + 0.006f * std::sin(float(i) + 50 * t));
            }
        }
    }

    if (on.has(QStringLiteral("fridges"))) {
        a.glow(32, 92, 48, rgb(150, 230, 255), 0.05f + 0.012f * std::sin(0.8f * t));
        a.glow(52, 55, 30, rgb(140, 240, 255), 0.05f + 0.01f * std::sin(1.3f * t + 1));
    }
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
    if (on.has(QStringLiteral("screen")))
        a.glow(186, 124, 22, rgb(120, 170, 255), 0.05f + 0.014f * std::sin(6.5f * t) * std::sin(1.1f * t));
}
