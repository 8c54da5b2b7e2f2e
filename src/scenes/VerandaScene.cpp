#include "scenes/VerandaScene.h"

#include "scenes/PaintedRows.h"

#include <algorithm>
#include <cmath>

const Polygon& VerandaScene::pond()
{
    static const Polygon shape = poly({{0.686f, 0.6457f}, {0.719f, 0.638f}, {0.774f, 0.634f}, {0.818f, 0.6399f}, {0.862f, 0.6301f}, {0.862f, 0.7396f}, {0.818f, 0.7553f}, {0.7608f, 0.7514f}, {0.6948f, 0.7514f}, {0.675f, 0.724f}, {0.6838f, 0.677f}});
    return shape;
}

const Polygon& VerandaScene::tail()
{
    static const Polygon shape = poly({{0.7273f, 0.2233f}, {0.7436f, 0.2241f}, {0.7161f, 0.3399f}, {0.6922f, 0.3336f}});
    return shape;
}

VerandaScene::Leaf VerandaScene::makeLeaf(bool top, float W, float H, float s)
{
    Leaf l;
    l.x = (0.44f + 0.4f * Rnd::unit()) * W;
    const float u2 = Rnd::unit();
    l.y = top ? (0.08f + 0.24f * u2) * H : (0.1f + 0.7f * u2) * H;
    l.size = (19 + 11 * Rnd::unit()) * s;
    l.fall = (26 + 20 * Rnd::unit()) * s;
    l.amp = (14 + 16 * Rnd::unit()) * s;
    l.rate = 1.1f + 0.9f * Rnd::unit();
    l.ph = 6 * Rnd::unit();
    l.flip = 6 * Rnd::unit();
    l.frate = 1.5f + 1.7f * Rnd::unit();
    l.rest = -0.6f + 1.2f * Rnd::unit();
    l.cell = maples[std::min(7, static_cast<int>(8 * Rnd::unit()))];
    // A new leaf high up fades in; the first ones are already in full view.
    l.age = top ? 0 : 1;
    return l;
}

void VerandaScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    const float s = W / 1440;

    if (on.has(QStringLiteral("light")))
        a.glow(0.8f * W, 0.16f * H, 0.32f * W, rgb(255, 214, 170), 0.06f + 0.02f * std::sin(0.35f * t));

    if (on.has(QStringLiteral("pond"))) {
        n.mask = 1;
        n.alpha = 0.6f;
        const float st = paintedRowHeight(H);
        const float yTop = std::round(0.6301f * H);
        const float yBot = std::round(0.7553f * H);
        const float range = std::max(1.0f, yBot - yTop);
        // The ripple's length is in units of s: no rows without a width.
        if (W > 0) {
            for (float y = yTop; y < yBot; y += st) {
                // Grows toward the bottom of the pond.
                const float dx = std::sin(0.11f * y / s + 1.4f * t) * (0.4f + 1.8f * (y - yTop) / range) * s;
                paintedRow(n, y, st, 0, W, dx, 1);
            }
        }
        n.mask = 0;
        n.alpha = 1;

        rT_ -= dt;
        if (rT_ < 0) {
            rT_ = Rnd::range(0.6f, 2.2f);
            const Vec2 p = ptIn(pond());
            Ring r;
            r.x = p.x;
            r.y = p.y;
            r.life = Rnd::range(1.6f, 2.6f);
            rings_.push_back(r);
        }
        ageAndCull(rings_, dt, [](Ring& r) -> float& { return r.t; }, [](const Ring& r) { return r.life; });
        n.mask = 1;
        for (const Ring& r : rings_) {
            const float k = r.t / r.life;
            const float R = (2 + 26 * k) * s;
            if (R > 0)
                n.ellipse(r.x * W, r.y * H, R, 0.32f * R, rgb(235, 240, 250), 0.35f * (1 - k), 1.1f * s);
        }
        n.mask = 0;
    }

    if (on.has(QStringLiteral("chime"))) {
        const float st = paintedRowHeight(H);
        const float yTop = std::trunc(0.223f * H);
        const float yBot = std::trunc(0.34f * H);
        const float swing = 0.7f * std::sin(1.7f * t) + 0.3f * std::sin(2.9f * t + 1);
        n.mask = 2;
        for (float y = yTop; y < yBot; y += st) {
            // Still where it hangs, swinging most at its free end.
            const float k = (y - 0.223f * H) / (0.34f * H - 0.223f * H);
            paintedRow(n, y, st, 0.69f * W, 0.056f * W, swing * k * k * 3.5f * s, 1);
        }
        n.mask = 0;
        a.glow(0.726f * W, 0.141f * H, 5 * s, {1, 1, 1}, 0.2f + 0.3f * std::max(0.0f, std::sin(1.7f * t + 0.6f)));
    }

    if (on.has(QStringLiteral("leaves"))) {
        while (leaves_.size() < leafCount)
            leaves_.push_back(makeLeaf(false, W, H, s));
        // Always blowing to the left, between 2 s and 18 s pixels per second.
        const float wind = (8 * std::sin(0.17f * t) - 10) * s;
        const float floor = 0.86f * H;
        const float fade = 0.05f * H;
        for (Leaf& l : leaves_) {
            l.age += dt;
            l.ph += l.rate * dt;
            l.flip += l.frate * dt;
            const float c = std::cos(l.ph);
            l.x += (0.6f * l.amp * l.rate * c + wind) * dt;
            l.y += l.fall * (0.45f + 0.75f * std::fabs(c)) * dt;
            if (l.y > floor || l.x < 0.36f * W) {
                // Landed on the veranda or blew out of the scene: a new one high up.
                l = makeLeaf(true, W, H, s);
                continue;
            }
            // Without a height there is no span to fade over; the leaf stays hidden.
            const float low = fade > 0 ? (floor - l.y) / fade : 0.0f;
            const float alpha = 0.95f * std::min({1.0f, 1.5f * l.age, low});
            const float squash = std::max(0.1f, std::fabs(std::cos(l.flip)));
            const float angle = l.rest + 0.6f * std::sin(l.ph);
            n.sprite(l.x, l.y, squash * l.size / 2, l.size / 2, static_cast<float>(l.cell), {1, 1, 1}, alpha,
                     {std::cos(angle), std::sin(angle)});
        }
    }

    if (on.has(QStringLiteral("motes")))
        motes_.step(a, dt, W, H, t, 30, 0.25f, rgb(255, 225, 180));

    if (on.has(QStringLiteral("steam")))
        steam_.step(n, dt, W, H, 0.284f, 0.8f);
}
