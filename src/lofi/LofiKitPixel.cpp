#include "lofi/LofiKitPixel.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {

// A w x h block whose top-left pixel is (x, y) rounded, halves away from zero.
void block(Sketch& sk, float x, float y, float w, float h, Vec3 col, float a) {
    const float x0 = std::round(x);
    const float y0 = std::round(y);
    sk.rect(x0, y0, x0 + w, y0 + h, col, a);
}

}  // namespace

// ---- RainPx ----

RainPx::D RainPx::make(const ARect& box, bool initial) {
    D d;
    d.x = Rnd::range(box.x0 - 4, box.x1 + 22);
    d.y = initial ? Rnd::range(box.y0 - 20, box.y1) : Rnd::range(box.y0 - 16, box.y0);
    d.v = Rnd::range(80, 150);
    d.l = static_cast<int>(Rnd::range(2, 5));
    d.al = Rnd::range(0.18f, 0.40f);
    return d;
}

void RainPx::step(Sketch& sk, float dt, const std::vector<ARect>& rects, int count, Vec3 col,
                  float slant, int mask) {
    sk.mask = mask;
    // Without rectangles there is no region to rain in.
    if (!rects.empty()) {
        const ARect box = rectsBox(rects);
        while (static_cast<int>(st.size()) < count)
            st.push_back(make(box, true));
        for (D& d : st) {
            d.y += d.v * dt;
            d.x -= d.v * slant * dt;
            if (d.y > box.y1 + 4)
                d = make(box, false);
            for (int k = 0; k < d.l; ++k)
                sk.px(d.x + static_cast<float>(k) * slant, d.y - static_cast<float>(k), col, d.al);
        }
    }
    sk.mask = 0;
}

// ---- DropsPx ----

void DropsPx::step(Sketch& sk, float dt, const std::vector<ARect>& panes, float every, float run,
                   int mask) {
    runSpawnTimer(
        t, dt, every > 0 && !panes.empty(), [&] { return every; },
        [&] {
            const ARect& pane = panes[static_cast<std::size_t>(Rnd::pick(static_cast<int>(panes.size())))];
            D d;
            d.x = Rnd::range(pane.x0, pane.x1);
            d.y = Rnd::range(pane.y0, pane.y1);
            d.run = Rnd::chance(run);
            d.life = Rnd::range(2, 5);
            p.push_back(std::move(d));
        });
    ageAndCull(p, dt, [](D& d) -> float& { return d.t; }, [](const D& d) { return d.life; });

    static constexpr Vec3 trailCol = rgb(180, 205, 250);
    static constexpr Vec3 headCol = rgb(205, 225, 255);
    sk.mask = mask;
    for (D& d : p) {
        const float a = std::min({1.0f, 3 * d.t, 2 * (d.life - d.t)});
        if (d.run && d.t > 0.8f) {
            d.trail.push_back(Vec2{d.x, d.y});
            if (d.trail.size() > 8)
                d.trail.erase(d.trail.begin());
            d.y += Rnd::range(0, 22) * dt;
        }
        for (std::size_t k = 0; k < d.trail.size(); ++k)
            sk.px(d.trail[k].x, d.trail[k].y, trailCol, 0.06f * static_cast<float>(k) * a);
        sk.px(d.x, d.y, headCol, 0.65f * a);
    }
    sk.mask = 0;
}

// ---- SteamPx ----

SteamPx::SteamPx(float x, float y, float every, float life, float rise, float spread, Vec3 col, float al)
    : x(x), y(y), every(every), life(life), rise(rise), spread(spread), al(al), col(col) {}

void SteamPx::step(Sketch& sk, float dt) {
    runSpawnTimer(
        t, dt, every > 0, [&] { return every; },
        [&] {
            P q;
            q.x = x + Rnd::range(-spread, spread);
            q.ph = Rnd::range(0, 6);
            q.y = y;
            p.push_back(q);
        });
    ageAndCull(p, dt, [](P& q) -> float& { return q.t; }, [&](const P&) { return life; });
    for (const P& q : p) {
        const float k = q.t / life;
        sk.px(q.x + 3 * std::sin(2.1f * q.t + q.ph) * k, q.y - rise * q.t, col, (1 - k) * al);
    }
}

// ---- RipplesPx ----

void RipplesPx::step(Sketch& sk, float dt, const ARect& box, int mask, float every, Vec3 col) {
    runSpawnTimer(
        t, dt, every > 0, [&] { return Rnd::range(0.5f * every, 1.5f * every); },
        [&] {
            P q;
            q.x = std::round(Rnd::range(box.x0, box.x1));
            q.y = std::round(Rnd::range(box.y0, box.y1));
            q.life = Rnd::range(0.35f, 0.65f);
            p.push_back(q);
        });
    ageAndCull(p, dt, [](P& q) -> float& { return q.t; }, [](const P& q) { return q.life; });

    sk.mask = mask;
    for (const P& q : p) {
        const float f = q.t / q.life;
        const float r = std::round(4 * f);
        const float a = 0.5f * (1 - f);
        if (r == 0) {
            sk.px(q.x, q.y, col, a);
            continue;
        }
        sk.px(q.x - r, q.y, col, a);
        sk.px(q.x + r, q.y, col, a);
        // The ring's upper edge, one rectangle over the row above (x - r + 1 ... x + r - 1).
        if (r > 1)
            sk.rect(q.x - r + 1, q.y - 1, q.x + r, q.y, col, a);
    }
    sk.mask = 0;
}

// ---- FirefliesPx ----

void FirefliesPx::step(Sketch& sk, float dt, int count, const ARect& box) {
    if (st.empty()) {
        for (int i = 0; i < count; ++i) {
            F f;
            f.x = Rnd::range(box.x0, box.x1);
            f.y = Rnd::range(box.y0, box.y1);
            f.hd = Rnd::range(0, 2 * kPi);
            f.sp = Rnd::range(3, 8);
            f.fl = 0;
            f.wait = Rnd::range(0, 4);
            f.len = Rnd::range(0.6f, 1.1f);
            st.push_back(f);
        }
    }
    static constexpr Vec3 glowCol = rgb(200, 255, 120);
    static constexpr Vec3 dotCol = rgb(240, 255, 170);
    for (F& f : st) {
        f.hd += Rnd::range(-1.4f, 1.4f) * dt;
        f.x += std::cos(f.hd) * f.sp * dt;
        f.y += 0.6f * std::sin(f.hd) * f.sp * dt;

        bool lit = false;
        if (f.fl > 0) {
            f.fl += dt / f.len;
            if (f.fl >= 1) {
                f.fl = 0;
                f.wait = Rnd::range(1, 4.5f);
            } else {
                lit = true;
            }
        } else {
            f.wait -= dt;
            if (f.wait <= 0)
                f.fl = 0.001f;
        }
        if (lit) {
            const float b = std::sin(f.fl * kPi);
            if (b > 0.02f) {
                sk.glow(f.x, f.y, 2 + 3 * b, glowCol, 0.45f * b);
                sk.px(f.x, f.y, dotCol, 0.4f + 0.6f * b);
            }
        }
        // Turn back at the edges without being moved back; the later test wins.
        if (f.x < box.x0)
            f.hd = 0;
        if (f.x > box.x1)
            f.hd = kPi;
        if (f.y < box.y0)
            f.hd = 1.2f;
        if (f.y > box.y1)
            f.hd = -1.2f;
    }
}

// ---- CarsPx ----

CarsPx::CarsPx() : next(2 + 4 * Rnd::unit()) {}

void CarsPx::step(Sketch& sk, float dt, float from, float to, FnRef<float(float)> road, FloatRange every,
                  FloatRange speed, int mask) {
    next -= dt;
    if (next < 0) {
        next = Rnd::range(every.lo, every.hi);
        Car c;
        if (Rnd::chance(0.5f)) {
            c.x = from - 14;
            c.dir = 1;
        } else {
            c.x = to + 14;
            c.dir = -1;
        }
        c.v = Rnd::range(speed.lo, speed.hi);
        cars.push_back(c);
    }
    for (Car& c : cars)
        c.x += c.v * c.dir * dt;
    cars.erase(std::remove_if(cars.begin(), cars.end(),
                              [&](const Car& c) { return c.x < from - 30 || c.x > to + 30; }),
               cars.end());

    static constexpr Vec3 beamCol = rgb(255, 236, 200);
    static constexpr Vec3 headCol = rgb(255, 250, 230);
    static constexpr Vec3 tailGlowCol = rgb(255, 60, 50);
    static constexpr Vec3 tailCol = rgb(255, 80, 70);
    static constexpr Vec3 wetCol = rgb(255, 230, 190);
    sk.mask = mask;
    for (const Car& c : cars) {
        const float y = road(c.x);
        const float xr = c.x - 9 * c.dir;
        const float yr = road(xr);
        sk.glow(c.x, y, 9, beamCol, 0.22f);
        block(sk, c.x, y, 2, 1, headCol, 0.8f);
        sk.glow(xr, yr, 4, tailGlowCol, 0.25f);
        sk.px(xr, yr, tailCol, 0.8f);
        for (int i = 0; i < 5; ++i) {
            const float u = Rnd::unit();  // drawn even when the dash does not show
            const float fi = static_cast<float>(i);
            block(sk, c.x + 2 * u - 1, y + 4 + 2.5f * fi, 2, 1, wetCol, 0.16f - 0.025f * fi);
        }
    }
    sk.mask = 0;
}

// ---- SnowPx ----

SnowPx::SnowPx(Box box, int count) : box(box) {
    for (int i = 0; i < count; ++i)
        f.push_back(make(box, true));
}

SnowPx::F SnowPx::make(const Box& box, bool initial) {
    F fl;
    fl.big = Rnd::chance(0.1f);
    fl.x = Rnd::range(box.xmin, box.xmax);
    fl.y = initial ? Rnd::range(box.ymin, box.ymax) : box.ymin - 8 * Rnd::unit();
    fl.v = fl.big ? 12 + 6 * Rnd::unit() : 5 + 6 * Rnd::unit();
    fl.ph = Rnd::range(0, 6);
    fl.al = Rnd::range(0.55f, 1.0f);
    return fl;
}

void SnowPx::step(Sketch& sk, float dt, float t, int mask) {
    static constexpr Vec3 flakeCol = rgb(240, 246, 255);
    sk.mask = mask;
    for (F& fl : f) {
        fl.y += fl.v * dt;
        fl.x += (3 * std::sin(fl.ph + 1.2f * t) - 1.5f) * dt;
        if (fl.y > box.ymax || fl.x < box.xmin - 4)
            fl = make(box, false);
        if (fl.big)
            block(sk, fl.x, fl.y, 2, 2, flakeCol, fl.al);
        else
            sk.px(fl.x, fl.y, flakeCol, fl.al);
    }
    sk.mask = 0;
}

// ---- WindowSnow ----

WindowSnow::F WindowSnow::make(bool initial) const {
    F fl;
    fl.x = Rnd::range(x0, x1);
    fl.y = Rnd::range(initial ? start : enter);
    fl.v = Rnd::range(speed);
    fl.ph = Rnd::range(0, 6);
    fl.big = Rnd::chance(bigChance);
    fl.al = Rnd::range(alpha);
    return fl;
}

void WindowSnow::step(Sketch& sk, F& fl, float dt, float t) const {
    fl.y += fl.v * dt;
    fl.x += (3 * std::sin(fl.ph + swayRate * t) + drift) * dt;
    if (fl.y > bottom)
        fl = make(false);
    // Its top-left corner on the rounded position.
    const float x = roundAway(fl.x);
    const float y = roundAway(fl.y);
    const float side = fl.big ? 2 : 1;
    sk.rect(x, y, x + side, y + side, col, fl.al);
}
