#include "scenes/StreetScene.h"

#include "lofi/LofiKitCommon.h"
#include "lofi/LofiKitLights.h"

#include <algorithm>
#include <cmath>

const std::array<StreetScene::Lantern, 4> StreetScene::lanterns = {{
    {0.097f, 0.36f, 0.07f, rgb(255, 90, 80)},
    {0.77f, 0.505f, 0.035f, rgb(255, 140, 90)},
    {0.462f, 0.51f, 0.022f, rgb(255, 170, 110)},
    {0.53f, 0.54f, 0.022f, rgb(255, 170, 110)},
}};

const Polygon& StreetScene::road()
{
    static const Polygon shape = poly({{0.6f, 0.63f}, {0.7f, 0.62f}, {0.8f, 1.0f}, {0.2f, 1.0f}, {0.42f, 0.76f}});
    return shape;
}

StreetScene::StreetScene()
{
    signs = makeSigns({
        {{0.224f, 0.0f, 0.27f, 0.14f}, rgb(255, 120, 200)},
        {{0.383f, 0.335f, 0.405f, 0.42f}, rgb(120, 240, 255)},
        {{0.518f, 0.33f, 0.546f, 0.46f}, rgb(120, 230, 255)},
        {{0.715f, 0.335f, 0.74f, 0.46f}, rgb(255, 110, 200)},
    });
    for (int i = 0; i < 6; ++i) {
        Mist m;
        m.x = Rnd::range(0.5f, 0.85f);
        m.y = Rnd::range(0.44f, 0.66f);
        m.radius = Rnd::range(0.08f, 0.18f);
        m.speed = Rnd::range(-0.006f, 0.006f);
        mist.push_back(m);
    }
}

void StreetScene::puddles(Sketch& n, float W, float H, float s, float t, float dt)
{
    // The road redrawn from the painting in thin rows shifted sideways by a wave that grows
    // towards the viewer.
    n.mask = 1;
    n.alpha = 0.6f;
    const ARect box = polyBox(road());
    const float h = std::max(2.0f, roundAway(H / 400));
    const float y0 = roundAway(box.y0 * H), y1 = roundAway(box.y1 * H);
    if (W > 0) {
        for (float y = y0; y < y1; y += h) {
            const float dx = std::sin(0.11f * y / s + 2.4f * t) * (0.4f + 2.4f * (y - y0) / std::max(1.0f, y1 - y0)) * s;
            n.strip(W / 2 + dx, y + h / 2, W / 2, h / 2, dx, 0, 1);
        }
    }
    n.mask = 0;
    n.alpha = 1;

    runSpawnTimer(
        ripT, dt, true, [] { return Rnd::range(0.025f, 0.07f); },
        [&] {
            const Vec2 p = ptIn(road());
            const float d = (p.y - 0.62f) / 0.38f;
            Rip r;
            r.x = p.x * W;
            r.y = p.y * H;
            r.m = (3 + 18 * d) * s;
            r.life = Rnd::range(0.5f, 0.95f);
            rip.push_back(r);
        });
    ageAndCull(rip, dt, [](Rip& r) -> float& { return r.t; }, [](const Rip& r) { return r.life; });

    static constexpr Vec3 ringCol = rgb(225, 232, 255);
    const float ring = std::max(1.0f, 0.9f * s);
    for (const Rip& r : rip) {
        const float k = r.t / r.life;
        const float R = k * r.m;
        if (R > 0)
            n.ellipse(r.x, r.y, R, 0.3f * R, ringCol, 0.32f * (1 - k), ring);
    }
}

void StreetScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    const float s = W / 1440;

    if (on.has(QStringLiteral("puddles")))
        puddles(n, W, H, s, t, dt);

    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, W, H, ARect{0, 0, 1, 1}, static_cast<int>(roundAway(130 * s)), 1, 1, 1, 0.07f,
                  rgb(200, 212, 255), 0);

    bool zap = false;
    if (on.has(QStringLiteral("neon"))) {
        static constexpr Vec3 veil = rgb(16, 14, 32);
        zap = neonStep(signs, dt, [&](const Sign& g) {
            const float x0 = g.x0 * W, y0 = g.y0 * H, x1 = g.x1 * W, y1 = g.y1 * H;
            if (g.off)
                n.rect(x0, y0, x1, y1, veil, 0.55f);
            else
                a.glow((x0 + x1) / 2, (y0 + y1) / 2, 0.95f * std::max(x1 - x0, y1 - y0), g.col,
                       0.1f + 0.05f * std::sin(2.6f * t + g.ph));
        });
    }
    flags->zap = zap;

    if (on.has(QStringLiteral("lanterns")))
        for (const Lantern& l : lanterns)
            a.glow(l.x * W, l.y * H, 1.6f * l.size * W, l.col, 0.1f + 0.05f * std::sin(9 * l.x + 1.3f * t));

    if (on.has(QStringLiteral("mist"))) {
        static constexpr Vec3 mistCol = rgb(120, 130, 170);
        for (Mist& m : mist) {
            m.x += m.speed * dt;
            if (m.x < 0.45f || m.x > 0.9f)
                m.speed = -m.speed;
            a.glow(m.x * W, m.y * H, m.radius * W, mistCol, 0.09f);
        }
    }
}
