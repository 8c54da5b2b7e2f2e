#include "scenes/TrainScene.h"

#include "lofi/LofiKitCommon.h"

#include <algorithm>
#include <cmath>

const std::vector<ARect>& TrainScene::panes()
{
    static const std::vector<ARect> shape{{61.0f, 51.0f, 222.0f, 119.0f}, {62.0f, 13.0f, 221.0f, 40.0f}};
    return shape;
}

const std::vector<Vec3>& TrainScene::palette()
{
    static const std::vector<Vec3> colours{rgb(255, 95, 176), rgb(80, 225, 255), rgb(255, 180, 80),
                                           rgb(255, 243, 214), rgb(150, 120, 255)};
    return colours;
}

TrainScene::TrainScene()
    : pT(Rnd::range(0.5f, 2.0f)), bT(Rnd::range(12, 25)),
      steam(176.5f, 114, 0.25f, 2.6f, 7, 0, rgb(225, 225, 235), 0.32f)
{
}

namespace {

TrainScene::Light newLight()
{
    TrainScene::Light l;
    const bool lower = Rnd::chance(0.78f);
    l.v = Rnd::range(18, 150);
    l.y = lower ? roundAway(Rnd::range(53, 105.4f)) : roundAway(Rnd::range(15, 34.6f));
    // Fast lights are near and smear into streaks; slow ones are far-off points.
    if (l.v > 100)
        l.len = Rnd::range(4, 12);
    else if (l.v > 50)
        l.len = Rnd::range(2, 4);
    else
        l.len = 1;
    l.h = l.v > 110 && Rnd::chance(0.4f) ? 2 : 1;
    l.col = TrainScene::palette()[static_cast<std::size_t>(std::min(4.0f, std::floor(5 * Rnd::unit())))];
    l.al = Rnd::range(0.35f, 0.9f);
    // Two pixels right of each pane's right edge.
    l.x = lower ? 224 : 223;
    return l;
}

TrainScene::Drop newDrop()
{
    TrainScene::Drop d;
    const bool lower = Rnd::chance(0.8f);
    if (lower) {
        d.x = 61 + 161 * Rnd::unit();
        d.y = 51 + 68 * Rnd::unit();
    } else {
        d.x = 62 + 159 * Rnd::unit();
        d.y = 13 + 27 * Rnd::unit();
    }
    d.run = Rnd::chance(0.45f);
    d.life = Rnd::range(1.2f, 3.5f);
    return d;
}

// Keeps the list's order.
template <class V, class Gone>
void cull(V& list, Gone gone)
{
    list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
}

} // namespace

void TrainScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    // A frame time that is not a number would stop every particle where it is for good.
    if (!std::isfinite(dt))
        dt = 0;
    if (!std::isfinite(t))
        t = 0;
    const float x0 = panes()[0].x0;

    if (on.has(QStringLiteral("lights"))) {
        runSpawnTimer(lT, dt, true, [] { return 0.035f; }, [&] { lights.push_back(newLight()); });
        for (Light& l : lights)
            l.x -= l.v * dt;
        cull(lights, [&](const Light& l) { return l.x <= x0 - 14; });
        a.mask = 1;
        for (const Light& l : lights) {
            const float len = roundAway(l.len);
            if (len > 0 && l.h > 0) {
                const float x = roundAway(l.x);
                a.rect(x, l.y, x + len, l.y + l.h, l.col, l.al);
            }
        }
        a.mask = 0;
    }

    if (on.has(QStringLiteral("poles"))) {
        pT -= dt;
        bT -= dt;
        if (bT < 0) {
            bT = Rnd::range(25, 45);
            bridge = 2.6f - dt;
        } else if (bridge > 0) {
            bridge -= dt;
        }
        // Set, not added to: a long frame brings one pole, not a catch-up of them.
        if (pT < 0) {
            pT = bridge > 0 ? 0.075f : Rnd::range(0.7f, 2.2f);
            poles.push_back({225, 520, bridge > 0});
        }
        for (Pole& p : poles)
            p.x -= p.v * dt;
        cull(poles, [&](const Pole& p) { return p.x <= x0 - 20; });
        static constexpr Vec3 dark = rgb(8, 10, 24);
        n.mask = 1;
        for (const Pole& p : poles) {
            const float xr = roundAway(p.x);
            n.rect(xr, 13, xr + 2, 123, dark, 0.78f);
            if (p.girder) {
                n.line({xr, 20}, {xr + 14, 60}, 0.5f, dark, 0.7f);
                n.line({xr, 60}, {xr + 14, 20}, 0.5f, dark, 0.7f);
                n.rect(xr - 2, 18, xr + 16, 20, dark, 0.78f);
            }
        }
        n.mask = 0;
    }

    if (on.has(QStringLiteral("drops"))) {
        runSpawnTimer(dT, dt, true, [] { return 0.06f; }, [&] { drops.push_back(newDrop()); });
        ageAndCull(drops, dt, [](Drop& d) -> float& { return d.t; }, [](const Drop& d) { return d.life; });
        n.mask = 1;
        for (Drop& d : drops) {
            const float f = std::min({1.0f, 4 * d.t, 2 * (d.life - d.t)});
            if (d.run) {
                d.trail.push_back({d.x, d.y});
                if (d.trail.size() == 7)
                    d.trail.erase(d.trail.begin());
                // The air stream drags it left and a little down.
                d.x -= 26 * dt;
                d.y += 11 * dt;
                for (std::size_t i = 0; i < d.trail.size(); ++i)
                    n.px(d.trail[i].x, d.trail[i].y, rgb(175, 205, 255), 0.12f * static_cast<float>(i) * f);
            }
            n.px(d.x, d.y, rgb(200, 222, 255), 0.7f * f);
        }
        n.mask = 0;
    }

    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);

    if (on.has(QStringLiteral("lamp"))) {
        float f = 0.07f + 0.025f * std::sin(1.3f * t);
        if (Rnd::unit() < 0.006f)
            f -= 0.06f;  // a brief dip
        if (f > 0)
            a.glow(245, 76, 46, rgb(255, 190, 110), f);
    }
}

float TrainScene::sway(float t, const LofiOn& on)
{
    if (!on.has(QStringLiteral("sway")) || !std::isfinite(t))
        return 0;
    const float p = std::fmod(t, 1.2f);
    float b = 0;
    if (p < 0.07f)
        b = 1 - p / 0.07f;
    else if (p > 0.13f && p < 0.2f)
        b = 0.8f * (1 - (p - 0.13f) / 0.07f);
    return 1.6f * b + 0.9f * std::sin(1.9f * t);
}
