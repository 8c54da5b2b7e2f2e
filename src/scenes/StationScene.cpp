#include "scenes/StationScene.h"

#include "lofi/LofiKitPuddles.h"
#include "lofi/LofiKitClock.h"
#include "platform/Numbers.h"

#include <cmath>

namespace {

} // namespace

const std::vector<ARect>& StationScene::rainRegion()
{
    static const std::vector<ARect> shape{{73, 44, 137, 150}, {147, 45, 320, 108}};
    return shape;
}

const std::vector<Vec3>& StationScene::lamps()
{
    static const std::vector<Vec3> shape{{88, 54, 18}, {123, 65, 13}, {156, 78, 5}, {196, 78, 5}, {27, 46, 16}};
    return shape;
}

const std::vector<ARect>& StationScene::panes()
{
    static const std::vector<ARect> shape = [] {
        const Vec2 rows[] = {{45, 63}, {67, 86}, {89, 108}};
        const Vec2 cols[] = {{147, 164}, {168, 187}, {192, 211}, {215, 232}, {256, 273}, {278, 298}, {303, 320}};
        std::vector<ARect> out;
        for (Vec2 r : rows)
            for (Vec2 c : cols)
                out.push_back({c.x, r.x, c.y, r.y});
        return out;
    }();
    return shape;
}

const std::vector<ARect>& StationScene::front()
{
    static const std::vector<ARect> shape{{206.0f, 97.0f, 215.0f, 112.0f}, {219.0f, 94.0f, 230.0f, 112.0f}, {258.0f, 96.0f, 274.0f, 112.0f}, {275.0f, 99.0f, 284.0f, 112.0f}};
    return shape;
}

const std::vector<ARect>& StationScene::posts()
{
    static const std::vector<ARect> shape{{78.0f, 50.0f, 82.0f, 104.0f}, {117.0f, 62.0f, 121.0f, 100.0f}, {175.0f, 68.0f, 178.0f, 104.0f}};
    return shape;
}

StationScene::StationScene() : steam(195, 133, 0.28f, 2.6f, 7, 0, rgb(240, 235, 225), 0.3f)
{
    flip.next = 5 + 7 * Rnd::unit();
}

void StationScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        puddleRowsPx(n, t, 104, 149, {1.2f, 1.1f}, 1);
        ripples.step(n, dt, {75, 110, 136, 148}, 1, 0.06f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, rainRegion(), 120, rgb(150, 175, 235), 0.12f, 1);
    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, panes(), 0.1f, 0.35f, 2);
    if (on.has(QStringLiteral("signal")))
        a.glow(176, 72, 7, rgb(255, 50, 50), 0.26f + 0.05f * std::sin(1.4f * t));

    if (on.has(QStringLiteral("board"))) {
        flip.next -= dt;
        bool flipping = true;
        if (flip.next < 0) {
            // A new countdown starts at once, so flips never overlap.
            flip.next = 9 + 11 * Rnd::unit();
            flip.row = static_cast<int>(5 * Rnd::unit());
            flip.t = 0.9f;
        } else if (flip.t <= 0) {
            flipping = false;
        }
        if (flipping) {
            flip.t -= dt;
            const float y = static_cast<float>(boardRows[flip.row]);
            n.rect(154, y - 1, 217, y + 2, rgb(34, 24, 16), 0.95f);
            // Characters clattering past: a fresh pattern every frame.
            for (int x = 155; x <= 215; x += 2)
                if (Rnd::unit() < 0.55f)
                    n.rect(float(x), y, float(x) + 1, y + 1, rgb(255, 170, 60), 0.9f);
        }
    }

    if (on.has(QStringLiteral("clock"))) {
        SecondHand::now().pixels(n, {97.5f, 22.5f}, 9, rgb(190, 40, 40), 1);
    }
    if (on.has(QStringLiteral("lamps"))) {
        const std::vector<Vec3>& list = lamps();
        for (std::size_t i = 0; i < list.size(); ++i)
            a.glow(list[i].x, list[i].y, list[i].z, rgb(255, 200, 120), 0.08f + 0.02f * std::sin(0.8f * t + 1.3f * float(i)));
    }

    flags->fireOn = on.has(QStringLiteral("stove"));
    if (flags->fireOn) {
        const float f = 0.13f + 0.05f * std::sin(9 * t) * std::sin(2.3f * t) + 0.06f * Rnd::unit();
        if (f > 0) {
            a.glow(247, 132, 12, rgb(255, 170, 70), f);
            a.glow(247, 145, 40, rgb(255, 140, 60), 0.45f * f);
        }
    }
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}
