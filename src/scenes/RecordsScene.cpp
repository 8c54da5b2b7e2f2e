#include "scenes/RecordsScene.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPuddles.h"
#include "platform/Numbers.h"

#include <cmath>

namespace {

// The record's two streaks of sheen, on opposite sides of the spindle.
constexpr float sheenArms[] = {0, kPi};

} // namespace

const std::vector<ARect>& RecordsScene::glass()
{
    static const std::vector<ARect> shape{{39.0f, 34.0f, 80.0f, 124.0f}, {37.0f, 15.0f, 82.0f, 27.0f}, {88.0f, 17.0f, 177.0f, 74.0f}};
    return shape;
}

const std::vector<ARect>& RecordsScene::front()
{
    static const std::vector<ARect> shape{{39.0f, 52.0f, 49.0f, 104.0f}, {82.0f, 64.0f, 106.0f, 92.0f}, {67.0f, 95.0f, 82.0f, 126.0f}};
    return shape;
}

const LofiMask::Quad& RecordsScene::record()
{
    static const LofiMask::Quad shape{112.0f, 111.0f, 19.0f, 7.0f};
    return shape;
}

const std::vector<std::pair<float, float>>& RecordsScene::bulbXY()
{
    static const std::vector<std::pair<float, float>> shape{{9.2f, 2.8f}, {13.2f, 7.7f}, {16.8f, 10.5f}, {20.8f, 12.7f}, {24.8f, 13.0f}, {29.2f, 12.0f}, {33.8f, 11.8f}, {39.4f, 14.2f}, {45.8f, 15.8f}, {52.1f, 17.0f}, {59.1f, 17.8f}, {65.9f, 17.1f}, {73.7f, 15.2f}, {80.7f, 12.3f}, {88.0f, 12.8f}, {94.2f, 15.8f}, {101.8f, 17.7f}, {109.7f, 18.2f}, {115.9f, 17.9f}, {121.7f, 16.4f}, {127.8f, 14.9f}, {132.9f, 12.6f}, {137.6f, 13.0f}, {142.2f, 15.4f}, {148.5f, 17.2f}, {154.2f, 18.6f}, {161.8f, 19.2f}, {167.8f, 19.4f}, {173.2f, 17.8f}, {179.0f, 16.1f}, {185.2f, 15.3f}, {190.5f, 16.7f}, {196.8f, 17.2f}, {202.5f, 16.7f}, {209.2f, 15.4f}, {214.5f, 13.2f}, {219.8f, 10.0f}, {224.2f, 5.2f}, {228.9f, 2.1f}, {234.9f, 3.8f}, {240.7f, 4.1f}, {248.5f, 3.0f}, {255.8f, 0.8f}};
    return shape;
}

RecordsScene::RecordsScene()
    : steam(160, 118, 0.28f, 2.6f, 7, 0, rgb(240, 235, 225), 0.3f)
{
    // Draws in order: a phase per bulb, then each sign's next and phase.
    for (const auto& [x, y] : bulbXY())
        bulbs.push_back({x, y, 6 * Rnd::unit(), 0, 0});
    signs = makeSigns({{{39, 41, 56, 46}, rgb(90, 255, 200)},   {{62, 38, 83, 46}, rgb(255, 80, 220)},
                       {{88, 38, 111, 46}, rgb(255, 80, 220)},  {{114, 25, 120, 43}, rgb(255, 90, 210)},
                       {{124, 26, 129, 44}, rgb(90, 255, 200)}, {{163, 40, 177, 46}, rgb(255, 160, 70)}});
}

void RecordsScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        // The street beyond the door, then beyond the window, slower.
        puddleRowsPx(n, t, 80, 123, {1.3f, 1.1f}, 1);
        puddleRowsPx(n, t, 62, 73, {1.1f, 0.9f}, 1);
        ripples.step(n, dt, {40, 84, 79, 122}, 1, 0.08f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, glass(), 110, rgb(170, 160, 235), 0.12f, 1);
    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, glass(), 0.09f, 0.35f, 1);
    if (on.has(QStringLiteral("neon")))
        flags->zap = neonStep(signs, dt, neonPx(n, a, t));
    else
        flags->zap = false;

    if (on.has(QStringLiteral("record"))) {
        // 0.555 turns a second; 1998 whole turns an hour, so the wrap of t does not show.
        const float phi = 2 * kPi * 0.555f * t;
        const LofiMask::Quad& rec = record();
        a.mask = 2;
        for (float arm : sheenArms) {
            const float dx = rec[2] * std::cos(arm + phi), dy = rec[3] * std::sin(arm + phi);
            for (int i = 0; i < 8; ++i) {
                const float k = 0.42f + 0.07f * float(i);
                a.px(rec[0] + k * dx, rec[1] + k * dy, rgb(220, 210, 255), 0.22f);
            }
        }
        a.mask = 0;
        n.px(rec[0] + 3 * std::cos(phi), rec[1] + 1.2f * std::sin(phi), rgb(60, 30, 20), 0.9f);
    }
    if (on.has(QStringLiteral("lights"))) {
        for (const Twinkle& b : bulbs) {
            const float k = 0.5f + 0.35f * std::sin(1.5f * t - 0.08f * b.x) + 0.15f * std::sin(b.ph + 3.1f * t);
            a.glow(b.x, b.y, 5, rgb(255, 200, 120), 0.07f + 0.26f * k * k);
        }
    }
    if (on.has(QStringLiteral("lamp"))) {
        const float f = 0.08f + 0.015f * std::sin(0.9f * t) + (0.008f * Rnd::unit() - 0.004f);
        a.glow(93, 82, 44, rgb(255, 180, 100), f);
    }
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}
