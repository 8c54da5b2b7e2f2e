#include "scenes/SnowStreetScene.h"

#include "lofi/LofiKitCommon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr Vec3 white{1, 1, 1};

// A rectangle from its top-left corner; nothing without width or height.
void box(Sketch& sk, float x, float y, float w, float h, Vec3 col, float a)
{
    if (!(w > 0) || !(h > 0))
        return;
    sk.add(LofiPrim::rect, {x + w / 2, y + h / 2}, {w / 2, h / 2}, {1, 0}, col, a);
}

// The soft round blob of half size h; nothing when h <= 0.
void blob(Sketch& sk, float x, float y, float h, Vec3 col, float a)
{
    if (!(h > 0))
        return;
    sk.sprite(x, y, h, h, -1, col, a);
}

} // namespace

const Polygon& SnowStreetScene::cone()
{
    static const Polygon shape = poly({{0.588f, 0.34f}, {0.615f, 0.335f}, {0.7f, 0.56f}, {0.55f, 0.6f}});
    return shape;
}

const std::vector<Vec2>& SnowStreetScene::roofs()
{
    static const std::vector<Vec2> edges{{0.38f, 0.575f}, {0.535f, 0.53f}, {0.35f, 0.418f}, {0.82f, 0.47f}};
    return edges;
}

int SnowStreetScene::flakeCount(float W)
{
    // Never fewer than at 1440 pixels: a small window still looks snowy.
    return static_cast<int>(std::round(330 * std::max(1.0f, W / 1440)));
}

SnowStreetScene::SnowStreetScene()
{
    // (x, y, radius): lit windows of the painting; the radius is a fraction of W.
    static constexpr Vec3 lit[] = {{0.26f, 0.267f, 0.045f}, {0.405f, 0.316f, 0.04f}, {0.519f, 0.47f, 0.02f},
                                   {0.47f, 0.66f, 0.045f},  {0.13f, 0.68f, 0.07f},   {0.925f, 0.64f, 0.05f},
                                   {0.865f, 0.63f, 0.045f}, {0.72f, 0.537f, 0.018f}, {0.632f, 0.578f, 0.015f},
                                   {0.715f, 0.7f, 0.018f}};
    for (const Vec3& w : lit) {
        Twinkle tw;
        tw.x = w.x;
        tw.y = w.y;
        tw.r = w.z;
        tw.ph = Rnd::range(0, 6);
        windows_.push_back(tw);
    }
    vend_.next = Rnd::range(8, 16);
    cT_ = Rnd::range(5, 10);
}

SnowStreetScene::Flake SnowStreetScene::makeFlake(bool top, float W, float H, float s)
{
    Flake f;
    const float u1 = Rnd::unit();  // size class
    const float u2 = Rnd::unit();
    const float u3 = Rnd::unit();
    f.x = (-0.05f + 1.1f * u2) * W;
    f.y = top ? -(5 + 35 * u3) * s : u3 * H;
    if (u1 > 0.94f) {
        // A large flake near the viewer.
        f.r = (3.5f + 2.5f * Rnd::unit()) * s;
        f.v = (70 + 40 * Rnd::unit()) * s;
        f.al = 0.55f;
    } else {
        // Bigger small flakes fall faster and are brighter.
        f.r = (0.7f + 1.8f * u1) * s;
        f.v = (16 + 50 * u1) * s;
        f.al = 0.45f + 0.5f * u1;
    }
    f.ph = 6 * Rnd::unit();
    f.sw = (6 + 10 * Rnd::unit()) * s;
    return f;
}

void SnowStreetScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    const float s = W / 1440;

    if (on.has(QStringLiteral("windows"))) {
        for (const Twinkle& w : windows_)
            a.glow(w.x * W, w.y * H, w.r * W, rgb(255, 180, 100), 0.05f + 0.025f * std::sin(w.ph + 0.9f * t));
    }

    if (on.has(QStringLiteral("lantern"))) {
        // A candle's unsteady light: one draw every frame.
        const float u = Rnd::unit();
        a.glow(0.063f * W, 0.552f * H, 0.055f * W, rgb(255, 170, 90), 0.125f + 0.05f * std::sin(1.4f * t) + 0.03f * u);
    }

    const bool lamp = on.has(QStringLiteral("lamp"));
    if (lamp) {
        // The cone's bounding box, trimmed to the cone by its mask.
        a.mask = 1;
        box(a, 0.55f * W, 0.335f * H, 0.15f * W, 0.265f * H, rgb(255, 220, 160), 0.035f + 0.01f * std::sin(0.8f * t));
        a.mask = 0;
        a.glow(0.6f * W, 0.33f * H, 0.035f * W, rgb(255, 225, 170), 0.35f + 0.05f * std::sin(1.1f * t));
    }

    flags->zap = false;
    if (on.has(QStringLiteral("vending"))) {
        Vend& v = vend_;
        v.next -= dt;
        if (v.next < 0 && v.burst <= 0) {
            v.burst = 0.4f + 0.6f * Rnd::unit();
            v.next = 25 + 25 * Rnd::unit();
        }
        if (v.burst > 0) {
            flags->zap = true;
            v.burst -= dt;
            v.tog -= dt;
            if (v.tog <= 0) {
                v.off = !v.off;
                v.tog = 0.04f + 0.08f * Rnd::unit();
            }
            // A stutter always ends with the light on.
            if (v.burst <= 0)
                v.off = false;
        }
        if (v.off)
            box(n, 0.305f * W, 0.605f * H, 0.06f * W, 0.285f * H, rgb(20, 16, 34), 0.35f);
        else
            a.glow(0.335f * W, 0.72f * H, 0.09f * W, rgb(255, 210, 140), 0.07f + 0.01f * std::sin(2 * t));
    }

    if (on.has(QStringLiteral("roofs"))) {
        cT_ -= dt;
        if (cT_ < 0) {
            // At most one slide per frame, however long the frame.
            cT_ = Rnd::range(7, 16);
            const auto& edges = roofs();
            const Vec2 roof = edges[static_cast<std::size_t>(Rnd::pick(static_cast<int>(edges.size())))];
            const float rx = roof.x * W;
            const float ry = roof.y * H;
            for (int i = 0; i < 14; ++i) {
                Clump c;
                c.x = rx + (16 * Rnd::unit() - 8) * s;
                c.y = ry;
                c.vx = (20 * Rnd::unit() - 10) * s;
                c.vy = 30 * Rnd::unit() * s;
                c.life = 1 + 0.8f * Rnd::unit();
                c.r = (1 + 1.6f * Rnd::unit()) * s;
                clumps_.push_back(c);
            }
        }
        ageAndCull(clumps_, dt, [](Clump& c) -> float& { return c.t; }, [](const Clump& c) { return c.life; });
        for (Clump& c : clumps_) {
            c.vy += 260 * s * dt;
            c.x += c.vx * dt;
            c.y += c.vy * dt;
            blob(n, c.x, c.y, 2 * c.r, white, 0.9f * (1 - c.t / c.life));
        }
    }

    if (on.has(QStringLiteral("snow"))) {
        const auto count = static_cast<std::size_t>(flakeCount(W));
        while (snow_.size() < count)
            snow_.push_back(makeFlake(false, W, H, s));
        // Without an area there is no cone to be inside.
        const bool lit = lamp && W > 0 && H > 0;
        for (Flake& f : snow_) {
            f.y += f.v * dt;
            f.x += (0.5f * f.sw * std::sin(f.ph + 0.8f * t) - 6 * s) * dt;
            if (f.y > H + 10 * s)
                f = makeFlake(true, W, H, s);
            if (f.x < -20 * s)
                f.x += W + 40 * s;
            blob(n, f.x, f.y, 2.3f * f.r, white, f.al);
            // Catches the lamplight, even where its own blob was too faint to draw.
            if (lit && inPoly(cone(), f.x / W, f.y / H))
                blob(a, f.x, f.y, 3.68f * f.r, rgb(255, 214, 150), 0.8f);
        }
    }
}
