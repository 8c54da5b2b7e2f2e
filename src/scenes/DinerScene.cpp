#include "scenes/DinerScene.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPuddles.h"
#include "lofi/LofiKitClock.h"
#include "platform/Numbers.h"

#include <cmath>

namespace {

} // namespace

const std::vector<ARect>& DinerScene::windows()
{
    static const std::vector<ARect> shape = [] {
        std::vector<ARect> out{{0, 0, 125, 172}, {141, 24, 177, 108}};
        out.insert(out.end(), far().begin(), far().end());
        return out;
    }();
    return shape;
}

const std::vector<Vec3>& DinerScene::lamps()
{
    static const std::vector<Vec3> shape{{175, 6, 34}, {202, 56, 16}, {287, 62, 14},
                                         {311, 55, 14}, {28, 26, 12},  {118, 63, 6}};
    return shape;
}

const std::vector<ARect>& DinerScene::far()
{
    static const std::vector<ARect> shape{{179.0f, 54.0f, 185.0f, 96.0f}, {200.0f, 64.0f, 222.0f, 93.0f}, {258.0f, 64.0f, 296.0f, 93.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& DinerScene::glass1()
{
    static const std::vector<std::pair<float, float>> shape{{0.0f, 0.0f}, {58.0f, 0.0f}, {124.0f, 32.0f}, {124.0f, 124.0f}, {104.0f, 130.0f}, {0.0f, 172.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& DinerScene::glass2()
{
    static const std::vector<std::pair<float, float>> shape{{141.0f, 24.0f}, {176.0f, 57.0f}, {176.0f, 102.0f}, {141.0f, 108.0f}};
    return shape;
}

const std::vector<ARect>& DinerScene::front()
{
    static const std::vector<ARect> shape{{104.0f, 128.0f, 126.0f, 152.0f}, {54.0f, 33.0f, 101.0f, 87.0f}};
    return shape;
}

DinerScene::DinerScene() : steam(150, 132, 0.25f, 2.6f, 7, 0, rgb(240, 235, 225), 0.3f)
{
    Sign cup;
    cup.x0 = 58;
    cup.y0 = 26;
    cup.x1 = 100;
    cup.y1 = 86;
    cup.col = rgb(255, 214, 150);
    cup.next = 2 + 7 * Rnd::unit();
    cup.ph = 6 * Rnd::unit();
    signs.push_back(cup);
}

void DinerScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        puddleRowsPx(n, t, 100, 159, {1.3f, 1.1f}, 1);
        ripples.step(n, dt, {2, 104, 120, 150}, 1, 0.06f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, windows(), 150, rgb(150, 180, 240), 0.18f, 1);
    if (on.has(QStringLiteral("drops"))) {
        static const std::vector<ARect> glass(windows().begin(), windows().begin() + 2);
        drops.step(n, dt, glass, 0.07f, 0.45f, 1);
    }
    if (on.has(QStringLiteral("neon"))) {
        flags->zap = neonStep(signs, dt, [&](const Sign& cup) {
            if (cup.off) {
                // The tubes go dark: only where mask 2 lies.
                n.mask = 2;
                n.rect(50, 18, 106, 94, rgb(74, 60, 74), 0.9f);
                n.mask = 0;
            } else {
                a.glow(80, 58, 34, rgb(255, 200, 130), 0.1f + 0.035f * std::sin(2.2f * t));
                a.glow(80, 60, 14, rgb(255, 230, 170), 0.08f);
            }
        });
    } else {
        flags->zap = false;
    }

    if (on.has(QStringLiteral("lamps"))) {
        const std::vector<Vec3>& list = lamps();
        for (std::size_t i = 0; i < list.size(); ++i)
            a.glow(list[i].x, list[i].y, list[i].z, rgb(255, 190, 120),
                   0.07f + 0.015f * std::sin(0.9f * t + 1.7f * float(i)));
    }
    if (on.has(QStringLiteral("jukebox"))) {
        const float ph = 0.35f * t;
        const Vec3 c{0.5f + 0.5f * std::sin(ph), 0.5f + 0.5f * std::sin(ph + 2.1f), 0.5f + 0.5f * std::sin(ph + 4.2f)};
        a.glow(242, 92, 16, c, 0.14f + 0.04f * std::sin(3 * t));
        // Lights running down its sides, from 86 to 106 and round again.
        for (int i = 0; i < 6; ++i) {
            const float x = i % 2 ? 251.0f : 233.0f;
            const float y = 86 + std::fmod(4 * float(i) + 9 * t, 20.0f);
            a.px(x, y, rgb(255, 255, 255), 0.35f);
        }
    }
    if (on.has(QStringLiteral("clock"))) {
        SecondHand::now().pixels(n, {241, 65}, 6, rgb(170, 40, 40), 1);
    }
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
    if (on.has(QStringLiteral("screen")))
        a.glow(213, 133, 24, rgb(140, 180, 255), 0.05f + 0.014f * std::sin(6.5f * t) * std::sin(1.1f * t));
}
