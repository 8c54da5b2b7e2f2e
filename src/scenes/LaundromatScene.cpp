#include "scenes/LaundromatScene.h"

#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPuddles.h"
#include "lofi/LofiKitClock.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {

} // namespace

const std::vector<LofiMask::Quad>& LaundromatScene::drumShapes()
{
    static const std::vector<LofiMask::Quad> shape{{{26.3f, 71.2f, 7.5f, 9.5f}, {57.8f, 72.0f, 7.0f, 8.4f}, {113.8f, 73.7f, 5.8f, 7.5f}, {138.5f, 74.5f, 5.2f, 7.4f}, {26.7f, 120.5f, 7.1f, 9.2f}, {57.7f, 118.0f, 6.9f, 8.3f}, {87.3f, 115.8f, 6.25f, 7.8f}, {114.0f, 113.5f, 5.7f, 7.7f}}};
    return shape;
}

const std::vector<ARect>& LaundromatScene::panes()
{
    static const std::vector<ARect> shape{{206.0f, 52.0f, 225.0f, 130.0f}, {229.0f, 42.0f, 251.0f, 142.0f}, {256.0f, 35.0f, 274.0f, 151.0f}, {280.0f, 21.0f, 320.0f, 169.0f}};
    return shape;
}

const std::vector<Vec3>& LaundromatScene::PAL()
{
    static const std::vector<Vec3> colours = [] {
        const unsigned hex[] = {0xECE6D6, 0x5A7DB5, 0xC4574E, 0x79A06A, 0xD9A441, 0x8B6FB2, 0x3E4A6B, 0xE9E3D3};
        std::vector<Vec3> out;
        for (unsigned h : hex)
            out.push_back(rgb(float((h >> 16) & 0xFF), float((h >> 8) & 0xFF), float(h & 0xFF)));
        return out;
    }();
    return colours;
}

LaundromatScene::LaundromatScene()
    : steam(157, 115, 0.3f, 2.4f, 6, 0, rgb(240, 235, 225), 0.28f)
{
    // The draws, in order: per drum its angle, direction and run, then five clothes of four
    // each; the signs' next and phase; the tube's first quiet spell.
    for (const LofiMask::Quad& q : drumShapes()) {
        Drum d;
        d.x = q[0];
        d.y = q[1];
        d.rx = q[2];
        d.ry = q[3];
        d.ang = 2 * kPi * Rnd::unit();
        d.dir = Rnd::unit() < 0.5f ? 1.0f : -1.0f;
        d.run = Rnd::range(2, 14);
        for (int i = 0; i < 5; ++i) {
            Cloth c;
            c.a = 2 * kPi * Rnd::unit();
            c.r = Rnd::range(0.25f, 0.78f);
            c.c = PAL()[static_cast<std::size_t>(Rnd::pick(8))];
            c.w = Rnd::unit() < 0.5f ? 2.0f : 3.0f;
            d.clothes.push_back(c);
        }
        drums.push_back(std::move(d));
    }
    signs = makeSigns({{{206, 45, 214, 68}, rgb(255, 90, 200)},
                       {{240, 47, 249, 76}, rgb(90, 230, 255)},
                       {{257, 67, 274, 77}, rgb(255, 90, 200)},
                       {{286, 61, 320, 73}, rgb(255, 190, 110)}});
    tube.next = Rnd::range(4, 8);
}

void LaundromatScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("puddles"))) {
        puddleRowsPx(n, t, 104, 151, {1.4f, 1.1f}, 1);
        ripples.step(n, dt, {206, 108, 320, 150}, 1, 0.07f, rgb(190, 210, 255));
    }
    if (on.has(QStringLiteral("rain")))
        rain.step(n, dt, panes(), 90, rgb(150, 175, 235), 0.12f, 1);
    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, panes(), 0.1f, 0.3f, 1);
    if (on.has(QStringLiteral("neon")))
        flags->zap = neonStep(signs, dt, neonPx(n, a, t));
    else
        flags->zap = false;

    if (on.has(QStringLiteral("wash"))) {
        n.mask = 2;
        for (Drum& d : drums) {
            if (d.rest > 0) {
                // Coasting to a stop.
                d.rest -= dt;
                d.spin *= std::pow(0.15f, dt);
            } else {
                d.spin += (5.5f * d.dir - d.spin) * std::min(1.0f, 1.5f * dt);
                d.run -= dt;
                if (d.run < 0) {
                    // A pause, then the other way round.
                    d.rest = Rnd::range(1.2f, 3.0f);
                    d.dir = -d.dir;
                    d.run = Rnd::range(6, 16);
                }
            }
            d.ang += d.spin * dt;
            const float b = std::min(1.0f, std::abs(d.spin) / 3);

            // The water and laundry band, sloshing with the speed.
            const float yw = roundAway(d.y + 0.3f * d.ry + 0.8f * b * std::sin(3.2f * t + d.x));
            if (d.rx > 0 && d.ry > 0)
                n.rect(d.x - d.rx, yw, d.x + d.rx, yw + d.ry, rgb(60, 80, 150), 0.28f);

            for (const Cloth& c : d.clothes) {
                if (!(c.w > 0))
                    continue;
                const float th = d.ang + c.a;
                // Near the top a cloth falls: drawn closer in and a pixel lower.
                const bool top = std::sin(th) < -0.6f;
                const float rr = c.r + 0.08f * std::sin(c.a + 3 * t) - (top ? 0.25f : 0.0f);
                const float px = roundAway(d.x + d.rx * rr * std::cos(th) - c.w / 2);
                const float py = roundAway(d.y + d.ry * rr * std::sin(th) - 1 + (top ? 1.0f : 0.0f));
                n.rect(px, py, px + c.w, py + 2, c.c, 0.82f);
            }

            const float gx = roundAway(d.x - 0.55f * d.rx), gy = roundAway(d.y - 0.6f * d.ry);
            n.rect(gx, gy, gx + 1, gy + 3, rgb(255, 255, 255), 0.22f);
        }
        n.mask = 0;
    }

    flags->flick = false;
    if (on.has(QStringLiteral("tube"))) {
        tube.next -= dt;
        if (tube.next < 0 && tube.burst <= 0) {
            tube.burst = Rnd::range(0.5f, 1.4f);
            tube.next = Rnd::range(16, 38);
        }
        if (tube.burst > 0) {
            flags->flick = true;
            tube.burst -= dt;
            tube.tog -= dt;
            if (tube.tog <= 0) {
                tube.off = !tube.off;
                tube.tog = Rnd::range(0.04f, 0.14f);
            }
            if (tube.burst <= 0)
                tube.off = false;
        }
        if (tube.off) {
            // The shop dims; the window stays lit.
            n.mask = 3;
            n.rect(0, 0, 320, 180, rgb(10, 6, 28), 0.4f);
            n.mask = 0;
        } else {
            const float f = 0.035f + 0.008f * std::sin(50 * t);
            if (f > 0)
                a.glow(118, 12, 80, rgb(205, 195, 255), f);
        }
    }

    if (on.has(QStringLiteral("clock"))) {
        SecondHand::now().pixels(n, {83.8f, 32}, 5, rgb(184, 65, 63), 1);
    }

    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}
