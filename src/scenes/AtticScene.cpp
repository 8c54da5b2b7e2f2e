#include "scenes/AtticScene.h"

#include "lofi/LofiData.h"
#include "lofi/LofiKitLights.h"

#include <algorithm>
#include <cmath>

namespace {

WindowSnow behind(float x0, float x1, float y0, float y1)
{
    WindowSnow w;
    w.x0 = x0;
    w.x1 = x1;
    w.start = {y0, y1};
    w.enter = {y0, y0 - 6};  // up to 6 pixels above the window
    w.bottom = y1;
    w.speed = {5, 12};
    w.bigChance = 0.12f;
    w.alpha = {0.55f, 1.0f};
    w.swayRate = 1.3f;
    w.drift = 2;
    w.col = rgb(240, 246, 255);
    return w;
}

} // namespace

const std::vector<std::pair<float, float>>& AtticScene::sky()
{
    static const std::vector<std::pair<float, float>> shape{{98.3f, 0.0f}, {168.3f, 0.0f}, {200.8f, 23.3f}, {180.0f, 41.7f}, {156.7f, 68.3f}, {138.3f, 78.3f}, {80.0f, 81.7f}, {50.0f, 80.0f}, {45.0f, 75.0f}};
    return shape;
}

const std::array<WindowSnow, 2>& AtticScene::windows()
{
    static const std::array<WindowSnow, 2> w{behind(40, 205, -6, 84), behind(292, 324, 60, 108)};
    return w;
}

AtticScene::AtticScene()
    : steam_(126.5f, 131, 0.3f, 2.4f, 6, 0, rgb(240, 235, 225), 0.3f)
{
    for (const Vec3& b : LofiData::atticBulbs()) {
        Twinkle tw;
        tw.x = 320 * b.x;
        tw.y = 180 * b.y;
        tw.ph = Rnd::range(0, 6);
        bulbs_.push_back(tw);
    }
    static constexpr Vec2 starAt[] = {{113.7f, 11}, {142.8f, 14.3f}, {172.2f, 24.5f}, {106.7f, 27.2f},
                                      {97.8f, 33.8f}, {148.7f, 46.2f}, {113.2f, 57.5f}, {156.2f, 61.3f}};
    for (Vec2 p : starAt) {
        Twinkle tw;
        tw.x = p.x;
        tw.y = p.y;
        tw.ph = Rnd::range(0, 6);
        tw.sp = Rnd::range(0.8f, 2.0f);
        stars_.push_back(tw);
    }
    flakes_.reserve(91);
    for (std::size_t b = 0; b < 2; ++b) {
        const int count = b == 0 ? 75 : 16;
        for (int i = 0; i < count; ++i)
            flakes_.push_back({b, windows()[b].make(true)});
    }
}

void AtticScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("stars")))
        twinkleStars(a, stars_, t, {0, 0}, rgb(200, 220, 255));

    if (on.has(QStringLiteral("snow"))) {
        n.mask = 1;
        for (Flake& f : flakes_)
            windows()[f.b].step(n, f.f, dt, t);
        n.mask = 0;
    }

    if (on.has(QStringLiteral("lights"))) {
        static constexpr Vec3 glowCol = rgb(255, 190, 110);
        static constexpr Vec3 bulbCol = rgb(255, 240, 200);
        for (const Twinkle& b : bulbs_) {
            // A wave of brightness travelling along the string, and a twinkle of its own.
            const float e = 0.5f + 0.35f * std::sin(1.6f * t - 0.09f * b.x) + 0.15f * std::sin(b.ph + 3.1f * t);
            const float g = 0.3f * e * e + 0.08f;
            if (g > 0)
                a.glow(b.x, b.y, 6, glowCol, g);
            const float x0 = roundAway(b.x - 0.5f);
            const float y0 = roundAway(b.y - 0.5f);
            a.rect(x0, y0, x0 + 2, y0 + 2, bulbCol, 0.45f * e);
        }
    }

    if (on.has(QStringLiteral("lamp"))) {
        const float f = 0.06f + 0.012f * std::sin(0.9f * t) + 0.008f * Rnd::unit() - 0.004f;
        if (f > 0)
            a.glow(137.6f, 108.8f, 60, rgb(255, 190, 120), f);
    }

    if (on.has(QStringLiteral("screen"))) {
        const float f = 0.04f + 0.012f * std::sin(7 * t) * std::sin(1.3f * t);
        if (f > 0)
            a.glow(95, 116, 34, rgb(140, 170, 255), f);
    }

    if (on.has(QStringLiteral("steam")))
        steam_.step(n, dt);
}
