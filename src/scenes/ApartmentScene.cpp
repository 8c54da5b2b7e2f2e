#include "scenes/ApartmentScene.h"

#include "lofi/LofiData.h"

#include <algorithm>
#include <cmath>

const std::vector<ARect>& ApartmentScene::panes()
{
    static const std::vector<ARect> shape{{198, 0, 223, 29},   {230, 0, 265, 29},   {271, 0, 320, 29},
                                          {198, 34, 223, 126}, {230, 34, 265, 140}, {271, 34, 320, 168}};
    return shape;
}

const FlameColumns& ApartmentScene::columns()
{
    // Columns 33 ... 67 rise from row 132, up to about 30 pixels, over the logs.
    static const FlameColumns columns{33, 35, 132, 30, 0.7f, 3, 1};
    return columns;
}

const Firelight& ApartmentScene::firelight()
{
    static const Firelight light{{50, 118}, 150, 0.13f, {50, 124}, 40, 0.25f};
    return light;
}

ApartmentScene::ApartmentScene() : steam(207.5f, 126, 0.3f, 2.4f, 6, 0, rgb(240, 235, 225), 0.3f)
{
    for (const Vec3& w : LofiData::wins()) {
        Win win;
        win.x = roundAway(320 * w.x);
        win.y = roundAway(180 * w.y);
        win.off = Rnd::chance(0.3f);
        win.next = Rnd::range(3, 40);
        wins.push_back(win);
    }
}

namespace {

// Ages, culls (keeping order) and moves the tongues or sparks; `move` moves one and draws it.
template <class Move>
void fly(std::vector<ApartmentScene::Spark>& list, float dt, Move move)
{
    ageAndCull(list, dt, [](ApartmentScene::Spark& s) -> float& { return s.t; },
               [](const ApartmentScene::Spark& s) { return s.life; });
    for (ApartmentScene::Spark& s : list)
        move(s);
}

} // namespace

void ApartmentScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    // A frame time that is not a number would poison every particle and timer for good.
    if (!std::isfinite(dt))
        dt = 0;
    if (!std::isfinite(t))
        t = 0;

    if (on.has(QStringLiteral("windows"))) {
        for (Win& w : wins) {
            w.next -= dt;
            if (w.next < 0) {
                w.off = !w.off;
                w.next = Rnd::range(8, 60);
            }
        }
        for (const Win& w : wins)
            if (w.off)
                n.rect(w.x - 1, w.y - 1, w.x + 1, w.y + 1, rgb(24, 30, 52), 0.9f);
    }

    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, panes(), 110, rgb(160, 185, 235), 0.12f, 1);

    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, panes(), 0.09f, 0.3f, 1);

    const bool fire = on.has(QStringLiteral("fire"));
    flags->fireOn = fire;
    if (fire) {
        // The logs and their cut ends.
        n.rect(33, 131, 67, 135, rgb(58, 34, 20), 1);
        n.rect(37, 128, 63, 131, rgb(77, 44, 24), 1);
        n.rect(33, 131, 35, 135, rgb(38, 22, 13), 1);
        n.rect(65, 131, 67, 135, rgb(38, 22, 13), 1);

        // The ember bed glows in patches that drift along it.
        for (int i = 32; i <= 68; ++i) {
            const float fi = static_cast<float>(i);
            const float v = 0.5f + 0.5f * std::sin(1.7f * fi + 7 * t) * std::sin(0.6f * fi + 3.1f * t);
            const Vec3 col = v > 0.6f ? rgb(255, 179, 71) : v > 0.3f ? rgb(232, 100, 28) : rgb(168, 50, 26);
            n.rect(fi, 135, fi + 1, 136, col, 1);
        }

        columns().draw(n, t);

        // About 62 tongues a second, the fraction carried to the next frame. (Frames are at
        // most 0.05 s long; the bound only keeps an absurd step from looping for ever.)
        flameAcc = std::min(flameAcc + 62 * dt, 64.0f);
        while (flameAcc >= 1) {
            flameAcc -= 1;
            Spark s;
            s.x = 38 + 24 * Rnd::unit();
            s.y = 108 + 10 * Rnd::unit();
            s.vx = Rnd::range(-2, 2);
            s.vy = -Rnd::range(14, 26);
            s.life = Rnd::range(0.2f, 0.5f);
            flames.push_back(s);
        }

        if (Rnd::unit() < 1.86f * dt) {
            Spark s;
            s.x = Rnd::range(40, 60);
            s.y = 118;
            s.vx = Rnd::range(-6, 6);
            s.vy = -Rnd::range(20, 40);
            s.life = Rnd::range(0.6f, 1.4f);
            sparks.push_back(s);
        }

        firelight().draw(a, t);
    }

    // Tongues and sparks in the air finish their flight when the fire is put out.
    fly(flames, dt, [&](Spark& s) {
        s.x += s.vx * dt + 0.08f * std::sin(s.y + 9 * t);
        s.y += s.vy * dt;
        const float k = s.t / s.life;
        if (k < 0.4f)
            n.px(s.x, s.y, rgb(255, 154, 48), 1);
        else
            n.px(s.x, s.y, rgb(212, 68, 27), 1 - k);
    });
    fly(sparks, dt, [&](Spark& s) {
        s.x += s.vx * dt;
        s.y += s.vy * dt;
        s.vy += 8 * dt;  // they slow as they rise
        a.px(s.x, s.y, rgb(255, 200, 120), 1 - s.t / s.life);
    });

    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}
