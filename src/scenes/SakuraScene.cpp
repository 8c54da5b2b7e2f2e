#include "scenes/SakuraScene.h"

#include "lofi/LofiData.h"
#include "platform/Numbers.h"
#include "scenes/PaintedRows.h"

#include <algorithm>
#include <cmath>

namespace {

// A point on the water for a floating petal: up to 60 tries in the river's box.
Vec2 onWater() { return ptIn(SakuraScene::river()); }

} // namespace

const Polygon& SakuraScene::river()
{
    static const Polygon shape = poly({{0.47f, 0.63f}, {0.65f, 0.64f}, {1.0f, 0.68f}, {1.0f, 0.97f}, {0.83f, 0.97f}, {0.76f, 0.925f}, {0.58f, 0.836f}, {0.48f, 0.78f}, {0.42f, 0.72f}, {0.43f, 0.66f}});
    return shape;
}

SakuraScene::SakuraScene()
{
    const auto& table = LofiData::sakuraLights();
    lights_.reserve(table.size());
    for (const Vec3& e : table) {
        Twinkle l;
        l.x = e.x;
        l.y = e.y;
        l.ph = Rnd::range(0, 6);
        l.sp = Rnd::range(0.9f, 1.6f);
        // z is the light's area in a 640-wide picture; the radius is a fraction of W.
        l.r = 2.2f * std::sqrt(e.z) / 640;
        lights_.push_back(l);
    }
    for (Vec2 p : {Vec2{0.655f, 0.062f}, Vec2{0.827f, 0.133f}, Vec2{0.92f, 0.057f}}) {
        Twinkle s;
        s.x = p.x;
        s.y = p.y;
        s.ph = Rnd::range(0, 6);
        stars_.push_back(s);
    }
    floating_.reserve(16);
    for (int i = 0; i < 16; ++i) {
        const Vec2 p = onWater();
        Drift d;
        d.x = p.x;
        d.y = p.y;
        d.v = Rnd::range(0.004f, 0.01f);
        d.ph = Rnd::range(0, 6);
        d.rot = Rnd::range(0, kTwoPi);
        floating_.push_back(d);
    }
    petals_.reserve(petalCount);
}

SakuraScene::Petal SakuraScene::makePetal(bool top, float W, float H, float s)
{
    Petal p;
    if (top) {
        p.x = (0.8f * Rnd::unit() - 0.1f) * W;
        const float u2 = Rnd::unit();
        const float u3 = Rnd::unit();
        // Four in ten start already inside the upper quarter, so the top edge is not a line.
        p.y = u3 < 0.6f ? -20 * s : -20 * s + (0.3f * u2 - 0.05f) * H;
    } else {
        p.x = Rnd::unit() * W;
        p.y = Rnd::unit() * H;
    }
    p.size = (11 + 8 * Rnd::unit()) * s;
    p.fall = (22 + 18 * Rnd::unit()) * s;
    p.amp = (14 + 16 * Rnd::unit()) * s;
    p.rate = Rnd::range(1.2f, 2.2f);
    p.ph = Rnd::range(0, 6);
    p.tumble = Rnd::unit() < 0.7f;
    p.flip = Rnd::range(0, 6);
    p.frate = Rnd::range(1.5f, 3.5f);
    p.cell = std::min(15, static_cast<int>(16 * Rnd::unit()));
    p.rest = Rnd::range(-0.6f, 0.6f);
    return p;
}

void SakuraScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    const float s = W / 1440;

    if (on.has(QStringLiteral("river"))) {
        n.mask = 1;
        n.alpha = 0.65f;
        const ARect box = polyBox(river());
        const float h = paintedRowHeight(H);
        const float y0 = std::round(box.y0 * H);
        const float y1 = std::round(box.y1 * H);
        // The wave's length is in units of s, so no rows without a width.
        if (W > 0) {
            for (float y = y0; y < y1; y += h) {
                const float dx = std::sin(0.11f * y / s + 1.6f * t) *
                                 (0.4f + 2.2f * (y - y0) / std::max(1.0f, y1 - y0)) * s;
                paintedRow(n, y, h, 0, W, dx, 1);
            }
        }
        n.mask = 0;
        n.alpha = 1;
    }

    if (on.has(QStringLiteral("floating"))) {
        n.mask = 1;
        static constexpr Vec3 pink = rgb(255, 205, 225);
        for (Drift& d : floating_) {
            d.x += d.v * dt;
            d.y += 0.002f * std::sin(d.ph + 0.5f * t) * dt;
            if (d.x > 1.02f) {
                // Back upstream, in the river's left part.
                const Vec2 p = onWater();
                d.x = std::min(p.x, 0.6f);
                d.y = p.y;
            }
            if (s > 0) {
                const float angle = d.rot + 0.4f * std::sin(d.ph + 0.6f * t);
                n.add(LofiPrim::ellipse, {d.x * W, d.y * H}, {3.2f * s, 1.4f * s},
                      {std::cos(angle), std::sin(angle)}, pink, 0.8f);
            }
        }
        n.mask = 0;
    }

    if (on.has(QStringLiteral("lanterns"))) {
        static constexpr Vec3 warm = rgb(255, 190, 110);
        for (const Twinkle& l : lights_) {
            // Drawn every frame whatever is emitted, so the stream's use does not depend on size.
            const float u = Rnd::unit();
            a.glow(l.x * W, l.y * H, l.r * W, warm, 0.12f + 0.06f * std::sin(l.sp * t + l.ph) + (0.02f * u - 0.01f));
        }
    }

    if (on.has(QStringLiteral("stars"))) {
        for (const Twinkle& st : stars_) {
            const float v = std::max(0.0f, std::sin(st.ph + 1.1f * t));
            a.glow(st.x * W, st.y * H, 6 * s, {1, 1, 1}, 0.5f * v * v);
        }
    }

    if (on.has(QStringLiteral("petals"))) {
        while (petals_.size() < petalCount)
            petals_.push_back(makePetal(false, W, H, s));
        const float wind = (16 + 10 * std::sin(0.13f * t)) * s;
        for (Petal& p : petals_) {
            p.ph += p.rate * dt;
            const float c = std::cos(p.ph);
            const float nx = p.x + (0.6f * p.amp * p.rate * c + wind) * dt;
            const float ny = p.y + p.fall * (0.45f + 0.75f * std::fabs(c)) * dt;
            if (nx > W + 40 || ny > H + 30) {
                // Reborn at the top; first drawn next frame.
                p = makePetal(true, W, H, s);
                continue;
            }
            p.x = nx;
            p.y = ny;
            p.flip += p.frate * dt;
            const float k = p.tumble ? std::max(std::fabs(std::cos(p.flip)), 0.08f) : 1.0f;
            const float angle = 0.3f * p.rest + 0.55f * std::sin(p.ph);
            n.sprite(p.x, p.y, k * p.size / 2, p.size / 2, static_cast<float>(p.cell), {1, 1, 1}, 0.95f,
                     {std::cos(angle), std::sin(angle)});
        }
    }
}
