#include "scenes/BusScene.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPuddles.h"

#include <cmath>

const std::vector<ARect>& BusScene::boxes()
{
    static const std::vector<ARect> shape = [] {
        std::vector<ARect> out{{0, 0, 64, 174}, {83, 30, 138, 143}, {145, 58, 168, 122}};
        out.insert(out.end(), far().begin(), far().end());
        return out;
    }();
    return shape;
}

const std::vector<ARect>& BusScene::far()
{
    static const std::vector<ARect> shape{{172.0f, 69.0f, 187.0f, 81.0f}, {172.0f, 84.0f, 187.0f, 110.0f}, {190.0f, 76.0f, 195.0f, 106.0f}, {211.0f, 80.0f, 265.0f, 93.0f}, {286.0f, 58.0f, 320.0f, 96.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win1hi()
{
    static const std::vector<std::pair<float, float>> shape{{0.0f, 0.0f}, {48.0f, 0.0f}, {56.0f, 10.0f}, {62.0f, 20.0f}, {63.0f, 26.0f}, {63.0f, 56.0f}, {0.0f, 42.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win1lo()
{
    static const std::vector<std::pair<float, float>> shape{{0.0f, 46.0f}, {63.0f, 60.0f}, {63.0f, 140.0f}, {58.0f, 148.0f}, {0.0f, 174.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win2hi()
{
    static const std::vector<std::pair<float, float>> shape{{83.0f, 34.0f}, {88.0f, 30.0f}, {132.0f, 50.0f}, {137.0f, 56.0f}, {137.0f, 73.0f}, {83.0f, 61.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win2lo()
{
    static const std::vector<std::pair<float, float>> shape{{83.0f, 67.0f}, {137.0f, 77.0f}, {137.0f, 118.0f}, {132.0f, 123.0f}, {83.0f, 143.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win3hi()
{
    static const std::vector<std::pair<float, float>> shape{{145.0f, 58.0f}, {167.0f, 66.0f}, {167.0f, 78.0f}, {145.0f, 74.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win3lo()
{
    static const std::vector<std::pair<float, float>> shape{{145.0f, 77.0f}, {167.0f, 81.0f}, {167.0f, 115.0f}, {145.0f, 122.0f}};
    return shape;
}

const std::vector<ARect>& BusScene::straps()
{
    static const std::vector<ARect> shape{{303.0f, 0.0f, 319.0f, 44.0f}, {286.0f, 8.0f, 299.0f, 55.0f}, {266.0f, 32.0f, 276.0f, 67.0f}, {260.0f, 40.0f, 269.0f, 71.0f}, {255.0f, 50.0f, 262.0f, 75.0f}};
    return shape;
}

LofiMask BusScene::glass()
{
    return LofiMask::union_({LofiMask::artPoly(win1hi()), LofiMask::artPoly(win1lo()), LofiMask::artPoly(win2hi()),
                             LofiMask::artPoly(win2lo()), LofiMask::artPoly(win3hi()), LofiMask::artPoly(win3lo()),
                             LofiMask::panes(far())});
}

float BusScene::road(float x)
{
    if (x < 70)
        return 121 - 0.12f * x;
    if (x < 140)
        return 108 - 0.1f * (x - 83);
    return 100;
}

std::pair<float, float> BusScene::strapSpan(const ARect& s)
{
    // The pole stands in front of the straps from x = 276 to 284.
    const bool leftOfPole = s.x0 <= 283 || s.x0 >= 286;
    if (leftOfPole && (s.x1 >= 277 || s.x1 < 274))
        return {s.x0 - 2, s.x1 + 2};
    if (leftOfPole)
        return {s.x0 - 2, 276};
    if (s.x1 >= 277)
        return {284, s.x1 + 2};
    return {0, 0};
}

namespace {

std::vector<Sign> busSigns()
{
    return makeSigns({{{12, 82, 38, 90}, rgb(255, 90, 220)},   {{42, 61, 47, 78}, rgb(90, 150, 255)},
                      {{49, 85, 62, 92}, rgb(255, 170, 80)},   {{91, 78, 105, 86}, rgb(255, 160, 70)},
                      {{118, 77, 123, 90}, rgb(255, 80, 90)},  {{125, 84, 134, 90}, rgb(90, 200, 255)},
                      {{84, 89, 87, 100}, rgb(90, 255, 230)}});
}

} // namespace

// The members are made in their declared order, which is the order of the draws: the
// signs' next and phase, the tube, the bell, then the cars' first timer.
BusScene::BusScene() : signs(busSigns()), tube{6 + 8 * Rnd::unit(), 0, 0, false}, bell(14 + 16 * Rnd::unit()) {}

void BusScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        puddleRowsPx(n, t, 112, 175, {1.3f, 1.1f}, 1);
        ripples.step(n, dt, {2, 120, 62, 170}, 1, 0.08f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("cars")))
        cars.step(a, dt, 0, 168, road, {7, 16}, {45, 80}, 1);
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, boxes(), 130, rgb(150, 175, 235), 0.12f, 1);
    if (on.has(QStringLiteral("drops"))) {
        static const std::vector<ARect> windows(boxes().begin(), boxes().begin() + 3);
        drops.step(n, dt, windows, 0.07f, 0.4f, 1);
    }
    if (on.has(QStringLiteral("neon")))
        flags->zap = neonStep(signs, dt, neonPx(n, a, t));
    else
        flags->zap = false;

    if (on.has(QStringLiteral("straps"))) {
        // Each strap swings as a pendulum: its rows redrawn shifted, more towards the bottom.
        const std::vector<ARect>& list = straps();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ARect& s = list[i];
            const float fi = static_cast<float>(i);
            const float swing = 1.6f * std::sin(0.7f * fi + 1.15f * t) + 0.35f * std::sin(fi + 2.9f * t);
            const auto [xs, xe] = strapSpan(s);
            const float w = xe - xs;
            if (!(w > 0) || !(s.y1 > s.y0))
                continue;
            for (float y = s.y0; y < s.y1; y += 1) {
                const float d = roundAway((y - s.y0) * swing / (s.y1 - s.y0));
                if (d != 0)
                    n.strip(xs + d + w / 2, y + 0.5f, w / 2, 0.5f, d, 0, 1);
            }
        }
    }

    flags->flick = false;
    if (on.has(QStringLiteral("light"))) {
        if (tube.step(dt, {18, 40}))
            flags->flick = true;
        if (tube.off) {
            // The bus goes dark; the windows stay as they are.
            n.mask = 2;
            n.rect(0, 0, 320, 180, rgb(8, 6, 24), 0.32f);
            n.mask = 0;
        } else {
            for (int i = 0; i < 5; ++i)
                a.glow(132 + 19 * float(i), 4 + 16 * float(i), 22, rgb(255, 225, 150),
                       0.045f + 0.006f * std::sin(50 * t));
        }
    }

    if (on.has(QStringLiteral("stop"))) {
        bell -= dt;
        float l = lit;
        if (bell < 0) {
            // A passenger presses the button: bright for five seconds.
            bell = 25 + 25 * Rnd::unit();
            l = 5;
        }
        lit = std::max(0.0f, l - dt);
        const float e = lit > 0 ? 1.0f : 0.25f;
        a.glow(281, 101, 7, rgb(255, 60, 60), 0.18f * e + 0.03f * std::sin(2 * t));
        a.rect(280, 100, 282, 102, rgb(255, 120, 110), 0.5f * e);
    }
}
