#include "scenes/RooftopScene.h"

#include "lofi/LofiData.h"

#include <cmath>

namespace {

std::vector<Twinkle> makeBulbs()
{
    std::vector<Twinkle> list;
    list.reserve(LofiData::bulbs().size());
    for (const Vec3& b : LofiData::bulbs()) {
        Twinkle w;
        w.x = b.x;
        w.y = b.y;
        w.ph = Rnd::range(0, 6);
        w.sp = Rnd::range(0.6f, 1.6f);
        w.r = Rnd::unit() < 0.12f ? 22.0f : 13.0f;  // about one bulb in eight is a big one
        list.push_back(w);
    }
    return list;
}

} // namespace

const SeaGlintRule RooftopScene::glintRule{
    0.012f,
    [](Vec2 p, float u) { return u < 2 * (p.x - 0.55f); },
    [](float y) { return 6 * (y - 0.5f) + 0.5f; },
    rgb(255, 236, 200),
    0.8f,
};

const Polygon& RooftopScene::sea()
{
    static const Polygon shape = poly({{0.585f, 0.515f}, {1.0f, 0.5f}, {1.0f, 0.63f}, {0.62f, 0.605f}});
    return shape;
}

RooftopScene::RooftopScene() : bulbs(makeBulbs())
{
    flocks.fT = Rnd::range(3, 7);
}

void RooftopScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    const float s = W / 1440;

    if (on.has(QStringLiteral("bulbs"))) {
        static constexpr Vec3 warm = rgb(255, 190, 110);
        for (const Twinkle& b : bulbs) {
            const float w = 0.5f + 0.5f * std::sin(b.sp * t + b.ph);
            a.glow(b.x * W, b.y * H, b.r * s, warm, 0.12f + 0.28f * w * w);
        }
    }
    if (on.has(QStringLiteral("sea")))
        stepGlints(glints, gT, sea(), glintRule, a, W, H, dt);
    if (on.has(QStringLiteral("birds")))
        flocks.step(n, dt, t, W, H, s, rgb(70, 40, 40), 0.8f, 0.06f, 0.28f, FloatRange{14, 28});
    if (on.has(QStringLiteral("motes")))
        motes.step(a, dt, W, H, t, 45, 0.3f, rgb(255, 220, 170));
}
