#include "scenes/LighthouseScene.h"

#include "lofi/LofiData.h"
#include "platform/Numbers.h"
#include "scenes/SceneSwell.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<Twinkle> makeStars()
{
    std::vector<Twinkle> out;
    for (const Vec2& p : LofiData::lighthouseStars()) {
        Twinkle tw;
        tw.x = p.x;
        tw.y = p.y;
        tw.ph = 6 * Rnd::unit();
        tw.sp = 0.6f + Rnd::unit();
        out.push_back(tw);
    }
    return out;
}

std::vector<Twinkle> makePortholes()
{
    std::vector<Twinkle> out;
    for (const float x : {197.0f, 203.0f, 207.0f, 211.0f}) {
        Twinkle tw;
        tw.x = x;
        tw.y = 74;
        tw.ph = 6 * Rnd::unit();
        tw.sp = 0.3f + 0.5f * Rnd::unit();
        out.push_back(tw);
    }
    return out;
}

} // namespace

LighthouseScene::LighthouseScene()
    : stars(makeStars()), portholes(makePortholes()), steam(296, 145, 0.3f, 2.6f, 7, 0, rgb(240, 235, 225), 0.3f)
{
}

const std::vector<ARect>& LighthouseScene::panes()
{
    static const std::vector<ARect> shape{{100.0f, 20.0f, 135.0f, 128.0f}, {140.0f, 20.0f, 183.0f, 128.0f}, {188.0f, 18.0f, 225.0f, 128.0f}, {230.0f, 16.0f, 268.0f, 128.0f}};
    return shape;
}

const std::vector<ARect>& LighthouseScene::posts()
{
    static const std::vector<ARect> shape{{121.0f, 89.0f, 126.0f, 128.0f}, {199.0f, 89.0f, 204.0f, 128.0f}, {255.0f, 89.0f, 261.0f, 128.0f}};
    return shape;
}

const std::vector<ARect>& LighthouseScene::sea()
{
    static const std::vector<ARect> shape = [] {
        std::vector<ARect> out;
        for (const ARect& p : panes())
            out.push_back({p.x0, 77, p.x1, p.y1});  // the horizon lies on row 77
        return out;
    }();
    return shape;
}

void LighthouseScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("sea")))
        swell(n, a, t, dt);
    if (on.has(QStringLiteral("stars")))
        twinkle(a, t);

    if (on.has(QStringLiteral("beam"))) {
        // Once every 16 s, seen for the first 30 % of the period: it sweeps from x = 70 to 300,
        // brightening and fading.
        const float phi = std::fmod(t, 16.0f) / 16;
        if (phi < 0.3f) {
            const float p = phi / 0.3f;
            const float bx = 70 + 230 * p;
            const float s = std::sin(kPi * p);
            static constexpr Vec3 beamCol = rgb(255, 246, 210);
            a.mask = 1;
            a.glow(bx, 62, 70, beamCol, 0.12f * s);
            a.mask = 2;
            a.glow(bx, 92, 40, beamCol, 0.1f * s);
            a.mask = 0;
            a.glow(184, 100, 200, rgb(255, 240, 210), 0.025f * s);
        }
    }

    if (on.has(QStringLiteral("ship"))) {
        static constexpr Vec3 portCol = rgb(255, 220, 150);
        for (const Twinkle& p : portholes)
            a.px(p.x, p.y, portCol, 0.35f + 0.3f * (0.5f + 0.5f * std::sin(p.sp * t + p.ph)));
        // The masthead light blinks for 0.1875 s in every 1.25 s.
        if (std::fmod(0.8f * t, 1.0f) < 0.15f) {
            static constexpr Vec3 red = rgb(255, 80, 70);
            a.rect(216, 71, 217, 72, red, 0.95f);
            a.glow(216.5f, 71.5f, 4, red, 0.5f);
        }
    }

    if (on.has(QStringLiteral("lamp"))) {
        const float f = 0.11f + 0.025f * std::sin(9 * t) * std::sin(2.3f * t) + (0.024f * Rnd::unit() - 0.012f);
        a.glow(161, 120, 75, rgb(255, 180, 90), f);
        a.glow(161, 123, 9, rgb(255, 225, 150), 2.6f * f);
    }

    const bool stove = on.has(QStringLiteral("stove"));
    flags->fireOn = stove;
    if (stove) {
        const float f = 0.18f + 0.03f * std::sin(11 * t) + 0.04f * std::sin(4.3f * t) + 0.04f * Rnd::unit();
        a.glow(88, 122, 9, rgb(255, 170, 80), 1.6f * f);
        a.glow(88, 128, 34, rgb(255, 130, 60), 0.45f * f);
    }

    if (on.has(QStringLiteral("radio")))
        a.glow(45, 97, 7, rgb(255, 205, 120), 0.12f + 0.03f * std::sin(0.7f * t));
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}

void LighthouseScene::swell(Sketch& n, Sketch& a, float t, float dt)
{
    n.mask = 2;
    swellRows(n, 77, 127, 1.2f * t);
    n.mask = 0;

    // Most glints fall on the bright path under the moon, the rest anywhere on the sea.
    runSpawnTimer(
        gT, dt, true, [] { return 0.03f; },
        [&] {
            Glint g;
            const bool path = Rnd::unit() < 0.75f;
            g.x = path ? 232 + 34 * Rnd::unit() : 100 + 166 * Rnd::unit();
            g.y = path ? roundAway(78 + 38 * Rnd::unit()) : roundAway(80 + 46 * Rnd::unit());
            g.life = 0.3f + 0.7f * Rnd::unit();
            g.len = std::floor(path ? 1 + 4 * Rnd::unit() : 1 + 2 * Rnd::unit());
            g.al = path ? 0.7f : 0.3f;
            glints.push_back(g);
        });
    ageAndCull(glints, dt, [](Glint& g) -> float& { return g.t; }, [](const Glint& g) { return g.life; });

    static constexpr Vec3 glintCol = rgb(200, 255, 240);
    a.mask = 2;
    for (const Glint& g : glints) {
        if (!(g.len > 0))
            continue;
        const float x0 = roundAway(g.x);
        a.rect(x0, g.y, x0 + g.len, g.y + 1, glintCol, g.al * std::sin(kPi * g.t / g.life));
    }
    a.mask = 0;
    a.glow(246, 33, 18, rgb(170, 255, 230), 0.06f + 0.02f * std::sin(0.6f * t));
}

void LighthouseScene::twinkle(Sketch& a, float t) const
{
    static constexpr Vec3 white = rgb(255, 255, 255);
    static constexpr Vec3 haze = rgb(190, 255, 240);
    for (const Twinkle& s : stars) {
        const float v = std::max(0.0f, std::sin(s.sp * t + s.ph));
        const float k = v * v * v;
        if (k <= 0.05f)
            continue;
        a.px(s.x, s.y, white, 0.6f * k);
        a.glow(s.x + 0.5f, s.y + 0.5f, 3, haze, 0.22f * k);
    }
}
