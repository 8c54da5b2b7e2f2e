#include "scenes/GreenhouseScene.h"

#include "lofi/LofiData.h"

#include <cmath>

namespace {

std::vector<Twinkle> makeBulbs()
{
    std::vector<Twinkle> out;
    for (const Vec2& p : LofiData::greenhouseBulbs()) {
        Twinkle tw;
        tw.x = p.x;
        tw.y = p.y;
        tw.ph = 6 * Rnd::unit();
        out.push_back(tw);
    }
    return out;
}

std::vector<GreenhouseScene::Puff> makeMist()
{
    std::vector<GreenhouseScene::Puff> out;
    for (int i = 0; i < 7; ++i) {
        GreenhouseScene::Puff p;
        p.x = -40 + 380 * Rnd::unit();
        p.y = 60 + 90 * Rnd::unit();
        p.r = 30 + 25 * Rnd::unit();
        p.v = 1.5f + 2.5f * Rnd::unit();
        p.al = 0.05f + 0.05f * Rnd::unit();
        out.push_back(p);
    }
    return out;
}

} // namespace

GreenhouseScene::GreenhouseScene()
    : bulbs(makeBulbs()), mist(makeMist()), steam(71, 111, 0.25f, 2.4f, 7, 0, rgb(240, 235, 225), 0.3f)
{
}

const std::vector<ARect>& GreenhouseScene::panes()
{
    static const std::vector<ARect> shape{{236.0f, 0.0f, 272.0f, 180.0f}, {283.0f, 0.0f, 320.0f, 180.0f}, {88.0f, 58.0f, 127.0f, 108.0f}, {0.0f, 62.0f, 24.0f, 104.0f}};
    return shape;
}

const std::vector<ARect>& GreenhouseScene::front()
{
    static const std::vector<ARect> shape{{88.0f, 108.0f, 152.0f, 180.0f}, {26.0f, 104.0f, 63.0f, 136.0f}, {66.0f, 108.0f, 88.0f, 126.0f}};
    return shape;
}

void GreenhouseScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("mist"))) {
        // Slow banks drifting right through the garden, seen only through the glass; one that
        // has wholly left on the right comes back in from the left at a new height.
        n.mask = 1;
        for (Puff& p : mist) {
            p.x += p.v * dt;
            if (p.x - p.r > 330) {
                p.x = -p.r - 30 * Rnd::unit();
                p.y = 60 + 90 * Rnd::unit();
            }
            n.glow(p.x, p.y, p.r, rgb(205, 215, 222), p.al * (0.8f + 0.2f * std::sin(p.y + 0.3f * t)));
        }
        n.mask = 0;
    }
    if (on.has(QStringLiteral("rain"))) {
        static const std::vector<ARect> region{{0, 0, 320, 180}};
        rain.step(n, dt, region, 170, rgb(200, 214, 232), 0.08f, 1);
    }
    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, panes(), 0.07f, 0.35f, 1);
    if (on.has(QStringLiteral("lights"))) {
        // A slow wave travels along the string, with each bulb's own shimmer.
        static constexpr Vec3 glowCol = rgb(255, 190, 110);
        static constexpr Vec3 bulbCol = rgb(255, 240, 200);
        for (const Twinkle& b : bulbs) {
            const float c = 0.5f + 0.35f * std::sin(1.4f * t - 0.08f * b.x) + 0.15f * std::sin(b.ph + 3.1f * t);
            a.glow(b.x, b.y, 6, glowCol, 0.08f + 0.3f * c * c);
            a.px(b.x - 0.5f, b.y - 0.5f, bulbCol, 0.4f * c);  // the pixel holding (x, y)
        }
    }
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
    if (on.has(QStringLiteral("screen")))
        a.glow(38, 114, 22, rgb(120, 190, 255), 0.05f + 0.015f * std::sin(5 * t) * std::sin(1.7f * t));
}
