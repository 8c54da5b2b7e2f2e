#include "lofi/LofiKitPainted.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr Vec3 white{1, 1, 1};
}  // namespace

// ---- RainSm ----

void RainSm::step(Sketch& sk, float dt, float W, float H, const ARect& region, int count, float lengthK,
                  float alphaK, float widthK, float slant, Vec3 col, int mask) {
    const float s = W / 1440;
    // Drops start a little left of the region because they drift right.
    const float xL = region.x0 - 0.05f;
    auto make = [&](D& d, bool above) {
        const float u1 = Rnd::unit();  // depth
        const float u2 = Rnd::unit();
        const float u3 = Rnd::unit();
        d.x = (xL + u2 * (region.x1 - xL)) * W;
        d.y = above ? region.y0 * H - 60 * u3 * s : (region.y0 + u3 * (region.y1 - region.y0)) * H;
        d.vy = (650 + 700 * u1) * H / 900;
        d.len = (8 + 22 * u1) * H / 900 * lengthK;
        d.al = (0.12f + 0.24f * u1) * alphaK;
        d.w = (0.7f + u1) * s * widthK;
    };
    while (static_cast<int>(st.size()) < count) {
        D d;
        make(d, false);
        st.push_back(d);
    }
    sk.mask = mask;
    const float bottom = region.y1 * H;
    for (D& d : st) {
        d.y += d.vy * dt;
        d.x += slant * d.vy * dt;
        if (d.y - d.len > bottom)
            make(d, true);
        sk.line(Vec2{d.x - slant * d.len, d.y - d.len}, Vec2{d.x, d.y}, d.w / 2, col, d.al);
    }
    sk.mask = 0;
}

// ---- SteamSm ----

void SteamSm::step(Sketch& sk, float dt, float W, float H, float x0, float y0) {
    constexpr float every = 0.28f;
    constexpr float life = 3.2f;
    const float s = W / 1440;
    runSpawnTimer(
        t, dt, true, [] { return every; },
        [&] {
            P q;
            const float u1 = Rnd::unit();
            const float u2 = Rnd::unit();
            q.x = x0 * W + (8 * u1 - 4) * s;
            q.y = y0 * H;
            q.ph = 6 * u2;
            p.push_back(q);
        });
    ageAndCull(p, dt, [](P& q) -> float& { return q.t; }, [](const P&) { return life; });
    for (const P& q : p) {
        const float k = q.t / life;
        const float r = (5 + 16 * k) * s;
        if (!(r > 0))
            continue;
        // Rises 70 s pixels over its life and sways more the older it is.
        const float cx = q.x + 9 * std::sin(1.6f * q.t + q.ph) * s * k;
        const float cy = q.y - 70 * k * s;
        const float a = 0.1f * std::sin(kPi * std::min(1.0f, 1.6f * k)) * (1 - k);
        sk.sprite(cx, cy, r, r, -1, white, a);
    }
}

// ---- Motes ----

void Motes::step(Sketch& sk, float dt, float W, float H, float t, int count, float y0, Vec3 col) {
    if (st.empty()) {
        for (int i = 0; i < count; ++i) {
            M m;
            m.x = Rnd::unit();
            m.y = y0 + (1 - y0) * Rnd::unit();
            m.vx = 0.002f + 0.006f * Rnd::unit();
            m.vy = -0.012f + 0.008f * Rnd::unit();
            m.s = 0.6f + 1.2f * Rnd::unit();
            m.ph = 6 * Rnd::unit();
            st.push_back(m);
        }
    }
    const float top = y0 - 0.05f;
    for (M& m : st) {
        m.x += m.vx * dt;
        m.y += m.vy * dt;
        if (m.y < top || m.x > 1.02f) {
            m.x = -0.02f + 0.92f * Rnd::unit();
            m.y = 0.6f + 0.45f * Rnd::unit();
        }
        const float r = m.s * W / 1440;
        if (r > 0)
            sk.ellipse(m.x * W, m.y * H, r, r, col, 0.25f + 0.25f * std::sin(m.ph + 1.7f * t), 0);
    }
}

// ---- Flocks ----

void Flocks::step(Sketch& sk, float dt, float t, float W, float H, float scale, Vec3 col, float al, float y0,
                  float y1, FloatRange gap) {
    fT -= dt;
    if (fT < 0) {
        fT = Rnd::range(gap.lo, gap.hi);
        Flock f;
        if (Rnd::chance(0.5f)) {
            f.dir = 1;
            f.x = -0.05f;
        } else {
            f.dir = -1;
            f.x = 1.05f;
        }
        const int n = static_cast<int>(Rnd::range(4, 9));
        f.y = Rnd::range(y0, y1);
        f.v = Rnd::range(0.022f, 0.04f);
        f.birds.reserve(static_cast<std::size_t>(n));
        // A V behind the leader, alternately below (odd) and above (even) its line.
        for (int i = 0; i < n; ++i) {
            const float fi = static_cast<float>(i);
            Bird b;
            b.dx = Rnd::range(0.012f, 0.02f) * fi * (-f.dir);
            b.dy = Rnd::range(0.006f, 0.01f) * (i % 2 == 1 ? fi : -fi);
            b.ph = Rnd::range(0, 6);
            b.s = Rnd::range(0.8f, 1.2f);
            f.birds.push_back(b);
        }
        flocks.push_back(std::move(f));
    }
    for (Flock& f : flocks)
        f.x += f.dir * f.v * dt;
    flocks.erase(std::remove_if(flocks.begin(), flocks.end(),
                                [](const Flock& f) { return f.x <= -0.3f || f.x >= 1.3f; }),
                 flocks.end());

    // Each bird is an M of four lines: wing tips beating around a slowly bobbing body.
    const float hw = 0.7f * scale;
    for (const Flock& f : flocks) {
        for (const Bird& b : f.birds) {
            const float D = b.s * 5 * scale;
            const float C = std::sin(b.ph + 9 * t) * D;
            const Vec2 F{(f.x + b.dx) * W, (f.y + b.dy + 0.004f * std::sin(0.8f * t + b.ph)) * H};
            const Vec2 tipL{F.x - D, F.y - 0.7f * C};
            const Vec2 elbowL{F.x - 0.45f * D, F.y - 0.28f * C - 0.1f * D};
            const Vec2 elbowR{F.x + 0.45f * D, F.y - 0.28f * C - 0.1f * D};
            const Vec2 tipR{F.x + D, F.y - 0.7f * C};
            sk.line(tipL, elbowL, hw, col, al);
            sk.line(elbowL, F, hw, col, al);
            sk.line(F, elbowR, hw, col, al);
            sk.line(elbowR, tipR, hw, col, al);
        }
    }
}

// ---- DropsSm ----

void DropsSm::step(Sketch& sk, float dt, float W, float H, float scale, const std::vector<ARect>& rects,
                   float every, int mask) {
    runSpawnTimer(
        t, dt, every > 0 && !rects.empty(), [&] { return every; },
        [&] {
            const ARect& pane = rects[static_cast<std::size_t>(Rnd::pick(static_cast<int>(rects.size())))];
            D d;
            d.x = Rnd::range(pane.x0, pane.x1) * W;
            d.y = Rnd::range(pane.y0, pane.y1) * H;
            d.r = Rnd::range(0.9f, 2.2f) * scale;
            d.run = Rnd::chance(0.3f);
            d.life = Rnd::range(2, 5);
            p.push_back(std::move(d));
        });
    ageAndCull(p, dt, [](D& d) -> float& { return d.t; }, [](const D& d) { return d.life; });

    static constexpr Vec3 trackCol = rgb(190, 210, 240);
    static constexpr Vec3 dropCol = rgb(205, 220, 248);
    sk.mask = mask;
    for (D& d : p) {
        const float a = std::min({1.0f, 3 * d.t, 2 * (d.life - d.t)});
        if (d.run && d.t > 0.8f) {
            d.trail.push_back(Vec2{d.x, d.y});
            if (d.trail.size() > 12)
                d.trail.erase(d.trail.begin());
            d.y += Rnd::range(12, 70) * scale * dt;
            // The wet track from where it was a dozen frames ago.
            sk.line(d.trail.front(), Vec2{d.x, d.y}, 0.45f * d.r, trackCol, 0.16f * a);
        }
        if (d.r > 0) {
            sk.ellipse(d.x, d.y, d.r, 1.15f * d.r, dropCol, 0.45f * a, 0);
            sk.ellipse(d.x - 0.3f * d.r, d.y - 0.4f * d.r, 0.35f * d.r, 0.35f * d.r, white, 0.55f * a, 0);
        }
    }
    sk.mask = 0;
}
