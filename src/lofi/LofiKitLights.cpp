#include "lofi/LofiKitLights.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {
}  // namespace

std::vector<Sign> makeSigns(std::initializer_list<SignPlace> places)
{
    std::vector<Sign> signs;
    signs.reserve(places.size());
    for (const SignPlace& p : places) {
        Sign sign;
        sign.x0 = p.r.x0;
        sign.y0 = p.r.y0;
        sign.x1 = p.r.x1;
        sign.y1 = p.r.y1;
        sign.col = p.col;
        sign.next = Rnd::range(2, 9);
        sign.ph = Rnd::range(0, 6);
        signs.push_back(sign);
    }
    return signs;
}

bool neonStep(std::vector<Sign>& signs, float dt, FnRef<void(const Sign&)> draw) {
    bool any = false;
    for (Sign& s : signs) {
        s.next -= dt;
        // A timer running out during a burst waits for it: the next burst is scheduled only
        // when one starts.
        if (s.next < 0 && s.burst <= 0) {
            s.burst = Rnd::range(0.35f, 1.1f);
            s.next = Rnd::range(8, 22);
        }
        if (s.burst > 0) {
            s.burst -= dt;
            s.tog -= dt;
            if (s.tog <= 0) {
                s.off = !s.off;
                s.tog = Rnd::range(0.03f, 0.11f);
            }
            any = true;
            // A burst always ends lit.
            if (s.burst <= 0)
                s.off = false;
        }
        draw(s);
    }
    return any;
}

bool Tube::step(float dt, FloatRange every) {
    next -= dt;
    if (next < 0 && burst <= 0) {
        burst = Rnd::range(0.5f, 1.3f);
        next = Rnd::range(every);
    }
    if (burst <= 0)
        return false;
    burst -= dt;
    tog -= dt;
    if (tog <= 0) {
        off = !off;
        tog = Rnd::range(0.04f, 0.13f);
    }
    if (burst <= 0)
        off = false;
    return true;
}

void NeonPx::operator()(const Sign& sign) const {
    const float w = sign.x1 - sign.x0;
    const float h = sign.y1 - sign.y0;
    if (sign.off) {
        // Darkens the lit sign the painting shows.
        n->rect(sign.x0, sign.y0, sign.x1, sign.y1, rgb(14, 12, 32), 0.62f);
    } else {
        a->glow((sign.x0 + sign.x1) / 2, (sign.y0 + sign.y1) / 2, 5 + 0.75f * std::max(w, h), sign.col,
                0.13f + 0.06f * std::sin(2.6f * t + sign.ph));
    }
}

NeonPx neonPx(Sketch& n, Sketch& a, float t) {
    return NeonPx{&n, &a, t};
}

XmasLights::XmasLights(const std::vector<Vec2>& points) {
    b.reserve(points.size());
    for (const Vec2& p : points) {
        B bulb;
        bulb.x = p.x;
        bulb.y = p.y;
        bulb.ph = Rnd::range(0, 2 * kPi);
        bulb.sp = Rnd::range(0.6f, 1.8f);
        bulb.c = colours[static_cast<std::size_t>(Rnd::pick(5))];
        b.push_back(bulb);
    }
}

void XmasLights::step(Sketch& sk, float t) const {
    for (const B& bulb : b) {
        const float s = std::max(0.0f, std::sin(bulb.sp * t + bulb.ph));
        const float v = s * s;
        if (v < 0.04f)
            continue;
        sk.px(bulb.x, bulb.y, bulb.c, 0.75f * v);
        sk.glow(bulb.x, bulb.y, 3, bulb.c, 0.22f * v);
    }
}

void fairyLights(Sketch& sk, const std::vector<Vec2>& points, const std::vector<float>& ph, float t) {
    static constexpr Vec3 glowCol = rgb(255, 190, 110);
    static constexpr Vec3 bulbCol = rgb(255, 240, 200);
    const std::size_t n = std::min(points.size(), ph.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float x = points[i].x;
        const float y = points[i].y;
        const float b = 0.5f + 0.35f * std::sin(1.4f * t - 0.08f * x) + 0.15f * std::sin(ph[i] + 2.9f * t);
        sk.glow(x, y, 5, glowCol, 0.28f * b * b + 0.06f);
        const float x0 = std::round(x - 0.5f);
        const float y0 = std::round(y - 0.5f);
        sk.rect(x0, y0, x0 + 2, y0 + 2, bulbCol, 0.4f * b);
    }
}

std::array<FlameBand, 4> flameBands(float h) {
    std::array<FlameBand, 4> bands{};
    int from = 0;
    for (std::size_t k = 0; k < flameSeg.size(); ++k) {
        const int to = static_cast<int>(std::round(flameSeg[k].stop * h));
        bands[k] = FlameBand{from, to, flameSeg[k].col};
        from = to;
    }
    return bands;
}

void twinkleStars(Sketch& sk, const std::vector<Twinkle>& stars, float t, Vec2 glowShift, Vec3 glowCol) {
    for (const Twinkle& s : stars) {
        const float v = std::max(0.0f, std::sin(s.sp * t + s.ph));
        const float c = v * v * v;
        if (!(c > 0.05f))
            continue;
        sk.px(s.x, s.y, {1, 1, 1}, 0.7f * c);
        sk.glow(s.x + glowShift.x, s.y + glowShift.y, 3, glowCol, 0.25f * c);
    }
}

int FlameColumns::height(int i, float t, float u) const {
    const float fi = static_cast<float>(i);
    const float e = std::pow(std::sin(kPi * static_cast<float>(i - first) / static_cast<float>(count)), power);
    const float f = 0.6f + 0.4f * (0.5f * std::sin(0.93f * fi + 6.1f * t) + 0.3f * std::sin(1.71f * fi + 10.3f * t) +
                                   0.2f * std::sin(2.7f * t - 0.37f * fi));
    const float h = roundAway(tall * e * f + jitter * u - jitter / 2);
    // A NaN height (from a time that is not a number) draws the least flame, not garbage.
    return h >= 1 ? static_cast<int>(std::min(h, 1e6f)) : 1;
}

void FlameColumns::draw(Sketch& n, float t) const {
    for (int i = first; i < first + count; ++i) {
        const int h = height(i, t, Rnd::unit());
        const float x = static_cast<float>(i);
        for (const FlameBand& band : flameBands(static_cast<float>(h)))
            if (!band.empty())
                n.rect(x, base - static_cast<float>(band.to), x + 1, base - static_cast<float>(band.from), band.col,
                       alpha);
    }
}

void Firelight::draw(Sketch& a, float t) const {
    const float w = 0.02f * std::sin(11 * t) + 0.03f * std::sin(4.3f * t) + 0.03f * Rnd::unit() - 0.015f;
    if (wideA + w > 0)
        a.glow(wide.x, wide.y, wideR, rgb(255, 140, 60), wideA + w);
    if (coreA + 2 * w > 0)
        a.glow(core.x, core.y, coreR, rgb(255, 170, 80), coreA + 2 * w);
}
