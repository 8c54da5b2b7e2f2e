#include "scenes/KitchenScene.h"

#include <cmath>

namespace {

// A table of places as points, made once per table.
template <const std::vector<std::pair<float, float>>& (*table)()>
const std::vector<Vec2>& points()
{
    static const std::vector<Vec2> out = [] {
        std::vector<Vec2> v;
        for (const auto& [x, y] : table())
            v.push_back({x, y});
        return v;
    }();
    return out;
}

std::vector<float> phases(int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(6 * Rnd::unit());
    return out;
}

} // namespace

KitchenScene::KitchenScene()
    : snow({150, 296, 18, 106}, 80), lights(points<&KitchenScene::tree>()), gph(phases(28)),
      kettle(83, 87, 0.2f, 2.4f, 8, 0.5f, rgb(240, 235, 225), 0.34f),
      steam(254.5f, 131, 0.28f, 2.6f, 7, 0, rgb(240, 235, 225), 0.32f)
{
}

void KitchenScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("snow")))
        snow.step(n, dt, t, 1);
    if (on.has(QStringLiteral("garland")))
        fairyLights(a, points<&KitchenScene::garland>(), gph, t);
    if (on.has(QStringLiteral("tree"))) {
        lights.step(a, t);
        a.glow(21, 79, 8, rgb(255, 225, 140), 0.26f + 0.08f * std::sin(1.3f * t));
    }

    const bool oven = on.has(QStringLiteral("oven"));
    flags->fireOn = oven;
    if (oven) {
        const float f = 0.63f + 0.18f * std::sin(7.3f * t) * std::sin(2.1f * t) + 0.14f * Rnd::unit();
        a.glow(109, 122, 24, rgb(255, 140, 60), 0.16f * f);
        a.glow(109, 150, 30, rgb(255, 150, 70), 0.05f * f);
        // Two chances of a spark in the oven window.
        for (int i = 0; i < 2; ++i) {
            if (Rnd::unit() >= 0.5f)
                continue;
            const float x = 102 + 14 * Rnd::unit();
            const float y = 118 + 9 * Rnd::unit();
            a.px(x, y, rgb(255, 220, 140), 0.3f + 0.4f * Rnd::unit());
        }
    }

    if (on.has(QStringLiteral("kettle")))
        kettle.step(n, dt);
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}

const std::vector<ARect>& KitchenScene::panes()
{
    static const std::vector<ARect> shape{{155.0f, 25.0f, 183.0f, 101.0f}, {189.0f, 25.0f, 256.0f, 104.0f}, {262.0f, 25.0f, 291.0f, 104.0f}};
    return shape;
}

const std::vector<ARect>& KitchenScene::front()
{
    static const std::vector<ARect> shape{{215.0f, 90.0f, 234.0f, 112.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& KitchenScene::tree()
{
    static const std::vector<std::pair<float, float>> shape{{4.9f, 126.5f}, {6.4f, 131.6f}, {6.5f, 116.1f}, {7.0f, 123.0f}, {9.3f, 126.5f}, {10.2f, 135.8f}, {10.5f, 109.0f}, {13.3f, 102.9f}, {13.3f, 117.8f}, {13.6f, 112.1f}, {15.0f, 133.2f}, {15.5f, 115.0f}, {15.9f, 122.6f}, {16.0f, 90.0f}, {16.5f, 128.5f}, {17.9f, 100.7f}, {18.2f, 96.0f}, {18.2f, 110.8f}, {20.2f, 119.6f}, {20.5f, 113.0f}, {20.6f, 94.0f}, {21.0f, 123.5f}, {21.5f, 103.0f}, {21.5f, 130.0f}, {21.7f, 135.2f}, {23.7f, 99.3f}, {24.5f, 95.5f}, {24.5f, 103.5f}, {24.8f, 107.8f}, {25.0f, 129.0f}, {25.3f, 125.0f}, {26.0f, 111.5f}, {26.1f, 91.8f}, {27.2f, 121.0f}, {28.2f, 100.1f}, {28.3f, 134.0f}, {29.0f, 115.0f}, {29.0f, 128.5f}, {30.1f, 103.6f}, {30.1f, 108.6f}, {32.3f, 112.2f}, {32.5f, 126.5f}, {33.1f, 136.0f}, {33.3f, 122.7f}, {35.8f, 116.1f}, {36.3f, 132.1f}, {38.2f, 122.3f}, {39.4f, 125.7f}};
    return shape;
}

const std::vector<std::pair<float, float>>& KitchenScene::garland()
{
    static const std::vector<std::pair<float, float>> shape{{141.1f, 21.7f}, {141.4f, 30.1f}, {143.6f, 43.8f}, {145.3f, 35.3f}, {149.5f, 15.2f}, {154.1f, 19.1f}, {167.4f, 19.9f}, {173.4f, 21.6f}, {182.6f, 23.3f}, {191.4f, 19.1f}, {197.1f, 15.7f}, {211.2f, 11.8f}, {225.2f, 13.9f}, {230.9f, 11.4f}, {238.8f, 16.8f}, {245.1f, 19.0f}, {253.6f, 20.6f}, {263.5f, 19.4f}, {271.0f, 18.8f}, {275.0f, 14.0f}, {280.3f, 12.3f}, {285.8f, 13.7f}, {292.2f, 8.5f}, {295.9f, 34.1f}, {297.4f, 13.6f}, {297.8f, 41.4f}, {300.2f, 18.4f}, {300.5f, 28.2f}};
    return shape;
}
