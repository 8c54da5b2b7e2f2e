#include "scenes/CamperScene.h"

#include "lofi/LofiData.h"
#include "platform/Numbers.h"
#include "scenes/SceneSwell.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<Twinkle> makeStars()
{
    std::vector<Twinkle> out;
    out.reserve(LofiData::camperStars().size());
    for (const Vec3& s : LofiData::camperStars()) {
        Twinkle tw;
        tw.x = 320 * s.x;
        tw.y = 180 * s.y;
        tw.ph = Rnd::range(0, 6);
        tw.sp = Rnd::range(0.6f, 1.8f);
        out.push_back(tw);
    }
    return out;
}

} // namespace

CamperScene::CamperScene() : stars(makeStars()), ssT(Rnd::range(4, 9))
{
    for (Moth& m : moths) {
        m.angle = 2 * kPi * Rnd::unit();
        m.radius = Rnd::range(4, 8);
        m.speed = Rnd::range(3, 6);
        m.phase = Rnd::range(0, 6);
    }
}

const Polygon& CamperScene::lake()
{
    static const Polygon shape = poly({{0.375f, 0.52f}, {0.6f, 0.515f}, {0.61f, 0.6f}, {1.0f, 0.6f}, {1.0f, 0.8f}, {0.75f, 0.82f}, {0.56f, 0.79f}, {0.555f, 0.68f}, {0.44f, 0.68f}, {0.44f, 0.66f}, {0.375f, 0.66f}});
    return shape;
}

void CamperScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("water")))
        water(n, a, t, dt);
    if (on.has(QStringLiteral("stars")))
        twinkle(a, t);
    if (on.has(QStringLiteral("shooting")))
        shooting(a, dt);
    if (on.has(QStringLiteral("lantern")))
        lantern(a, t);
    if (on.has(QStringLiteral("moths")))
        flutter(n, t, dt);
    if (on.has(QStringLiteral("fireflies")))
        flies.step(a, dt, 16, ARect{4, 84, 316, 176});
}

void CamperScene::water(Sketch& n, Sketch& a, float t, float dt)
{
    // The lake's rows sway through its mask.
    n.mask = 1;
    swellRows(n, 92, 147, 1.1f * t);
    n.mask = 0;

    runSpawnTimer(
        gT, dt, true, [] { return 0.05f; },
        [&] {
            Glint g;
            g.x = Rnd::range(128, 186);
            g.y = roundAway(Rnd::range(95, 112));
            g.life = Rnd::range(0.3f, 1.0f);
            g.len = std::floor(Rnd::range(1, 4));
            glints.push_back(g);
        });
    ageAndCull(glints, dt, [](Glint& g) -> float& { return g.t; }, [](const Glint& g) { return g.life; });

    static constexpr Vec3 glintCol = rgb(215, 245, 255);
    for (const Glint& g : glints) {
        if (!(g.len > 0))
            continue;
        const float x0 = roundAway(g.x);
        a.rect(x0, g.y, x0 + g.len, g.y + 1, glintCol, 0.7f * std::sin(kPi * g.t / g.life));
    }
    a.glow(106, 25, 28, rgb(190, 240, 255), 0.06f + 0.02f * std::sin(0.7f * t));
}

void CamperScene::twinkle(Sketch& a, float t) const
{
    static constexpr Vec3 white = rgb(255, 255, 255);
    for (const Twinkle& s : stars) {
        const float v = std::max(0.0f, std::sin(s.sp * t + s.ph));
        const float c = v * v * v * v;
        if (c > 0.05f)
            a.px(s.x, s.y, white, 0.6f * c);
    }
}

void CamperScene::shooting(Sketch& a, float dt)
{
    ssT -= dt;
    if (ssT < 0 && !ss) {
        Shoot s;
        s.x = Rnd::range(150, 300);
        s.y = Rnd::range(4, 30);
        s.vx = -Rnd::range(110, 160);
        s.vy = Rnd::range(30, 55);
        s.life = Rnd::range(0.6f, 0.9f);
        ss = s;
        ssT = Rnd::range(16, 36);
    }
    if (!ss)
        return;
    static constexpr Vec3 col = rgb(230, 245, 255);
    const float t1 = ss->t + dt;
    const float k = t1 / ss->life;
    const float fade = std::sin(kPi * std::min(k, 1.0f));
    for (int j = 0; j < 10; ++j) {
        const float tau = t1 - 0.012f * static_cast<float>(j);
        a.px(ss->x + ss->vx * tau, ss->y + ss->vy * tau, col, (1 - static_cast<float>(j) / 10) * fade);
    }
    ss->t = t1;
    if (k >= 1)
        ss.reset();
}

void CamperScene::lantern(Sketch& a, float t) const
{
    const float f = 0.22f + 0.04f * std::sin(9 * t) * std::sin(2.3f * t) + 0.04f * Rnd::unit() - 0.02f;
    a.glow(128, 125, 22, rgb(255, 190, 110), f);
    a.glow(128, 126, 6, rgb(255, 220, 150), 1.6f * f);
}

void CamperScene::flutter(Sketch& n, float t, float dt)
{
    static constexpr Vec3 col = rgb(235, 225, 205);
    for (Moth& m : moths) {
        // Now and then a moth darts back the other way, faster.
        const float k = std::sin(0.7f * t + m.phase) > -0.2f ? 1.0f : -1.3f;
        m.angle += m.speed * dt * k;
        m.radius = std::min(9.0f, std::max(3.0f, m.radius + 4 * std::sin(m.phase + 2.3f * t) * dt));
        n.px(128 + m.radius * std::cos(m.angle), 122 + 0.7f * m.radius * std::sin(m.angle), col, 0.85f);
    }
}
