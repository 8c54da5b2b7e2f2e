#include "scenes/CrossingScene.h"

#include <algorithm>
#include <cmath>

const SeaGlintRule CrossingScene::glintRule{
    0.01f,
    [](Vec2 p, float u) { return u < 1 - 2.2f * std::fabs(p.x - 0.34f); },
    [](float y) { return 12 * (y - 0.52f) + 0.6f; },
    rgb(255, 240, 205),
    0.75f,
};

const Polygon& CrossingScene::sea()
{
    static const Polygon shape =
        poly({{0.27f, 0.52f}, {0.78f, 0.52f}, {0.78f, 0.56f}, {0.62f, 0.6f}, {0.45f, 0.6f}, {0.3f, 0.585f}});
    return shape;
}

Vec2 CrossingScene::zone()
{
    if (Rnd::unit() < 0.5f) {
        const float x = Rnd::range(0.03f, 0.28f);
        return {x, Rnd::range(0.62f, 0.92f)};
    }
    const float x = Rnd::range(0.68f, 0.97f);
    return {x, Rnd::range(0.6f, 0.9f)};
}

CrossingScene::CrossingScene()
{
    cross.next = Rnd::range(2.5f, 4);
    for (int i = 0; i < 3; ++i) {
        Fly f;
        f.p = zone();
        f.target = f.p;
        f.wait = Rnd::range(0.5f, 2);
        f.ph = Rnd::range(0, 6);
        flies.push_back(f);
    }
    flocks.fT = Rnd::range(3, 7);
}

void CrossingScene::dragonflies(Sketch& n, float W, float H, float s, float t, float dt)
{
    static constexpr Vec3 body = rgb(55, 40, 35);
    static constexpr Vec3 wing = rgb(230, 230, 240);
    for (Fly& f : flies) {
        f.wait -= dt;
        if (f.wait < 0) {
            if (Rnd::unit() < 0.75f) {  // a short hop
                const float dx = Rnd::range(-0.06f, 0.06f);
                f.target = f.p + Vec2{dx, Rnd::range(-0.04f, 0.04f)};
            } else {
                f.target = zone();
            }
            f.wait = Rnd::range(0.4f, 2.2f);
        }
        f.p = f.p + (f.target - f.p) * std::min(1.0f, 6 * dt);

        const Vec2 m{f.p.x * W + 1.5f * s * std::sin(f.ph + 5 * t), f.p.y * H + 1.2f * s * std::sin(f.ph + 7 * t)};
        const float d = f.p.x > f.target.x ? -5 * s : 5 * s;
        n.line({m.x - d, m.y}, {m.x + d, m.y - 0.6f * s}, 0.65f * s, body, 0.8f);
        const float k = std::fabs(std::sin(40 * t + f.ph));
        const float w = 4 * s;
        n.line({m.x - w, m.y - w * k}, {m.x + w, m.y + w * k}, 0.5f * s, wing, 0.35f + 0.3f * k);
        n.line({m.x - w, m.y + w * k}, {m.x + w, m.y - w * k}, 0.5f * s, wing, 0.35f + 0.3f * k);
    }
}

void CrossingScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("sun"))) {
        a.glow(0.33f * W, 0.455f * H, 0.22f * W, rgb(255, 205, 140), 0.07f + 0.025f * std::sin(0.5f * t));
        a.glow(0.33f * W, 0.455f * H, 0.05f * W, rgb(255, 240, 210), 0.12f + 0.03f * std::sin(0.8f * t));
    }
    const float s = W / 1440;

    if (on.has(QStringLiteral("sea")))
        stepGlints(glints, gT, sea(), glintRule, a, W, H, dt);

    // The trains keep their timetable whether the lamps are shown or not, so the lamps and
    // the bell take the cycle up wherever it stands.
    cross.next -= dt;
    if (cross.next < 0) {
        cross.next = Rnd::range(45, 75);
        cross.left = 11 - dt;
    } else if (cross.left > 0) {
        cross.left -= dt;
    }

    if (on.has(QStringLiteral("signal"))) {
        const bool ringing = cross.left > 0;
        flags->crossOn = ringing;
        if (ringing) {
            // Each signal's two lamps flash in turn.
            const int k = static_cast<int>(std::floor(2.2f * t)) % 2;
            for (std::size_t i = 0; i < lamps.size(); ++i) {
                if (static_cast<int>(i % 2) != k)
                    continue;
                const Lamp& l = lamps[i];
                a.glow(l.x * W, l.y * H, 1.25f * l.radius * W, rgb(255, 80, 50), 0.95f);
                a.glow(l.x * W, l.y * H, 5.5f * l.radius * W, rgb(255, 60, 40), 0.34f);
            }
        }
    } else {
        flags->crossOn = false;
    }

    if (on.has(QStringLiteral("birds")))
        flocks.step(n, dt, t, W, H, s, rgb(60, 40, 50), 0.7f, 0.08f, 0.32f, FloatRange{14, 28});
    if (on.has(QStringLiteral("dragonflies")))
        dragonflies(n, W, H, s, t, dt);
    if (on.has(QStringLiteral("motes")))
        motes.step(a, dt, W, H, t, 40, 0.35f, rgb(255, 225, 170));
}
