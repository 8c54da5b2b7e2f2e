#include "Blade.h"

#include <algorithm>
#include <limits>

namespace leafart {

namespace {

constexpr float far = 1e6f;

float profile(const Lobe& lobe, float t)
{
    if (t <= 0 || t >= 1)
        return 0;
    const float p = lobe.p, q = lobe.q;
    const float peak = std::pow(p / (p + q), p) * std::pow(q / (p + q), q);
    return std::pow(t, p) * std::pow(1 - t, q) / peak;
}

// One tooth per unit of x: the edge rises slowly to the tooth's point and falls back
// steeply, so the teeth point towards the tip. 0 at the notch, 1 at the point.
float tooth(float x, float round)
{
    const float f = x - std::floor(x);
    return f < 0.8f ? std::pow(f / 0.8f, round) : 1 - (f - 0.8f) / 0.2f;
}

// The lobing of an oak's edge along its axis: 1 on a lobe, 0 deep in a sinus.
float lobing(const Lobe& lobe, float t, float side)
{
    const float x = lobe.lobes * t + lobe.lobePhase + (side > 0 ? 0.0f : lobe.lobeOffset);
    const float g = x - std::floor(x);
    if (lobe.pointedLobes)
        return std::pow(1 - std::fabs(2 * g - 1), 0.55f);
    // Broad rounded lobes between narrow sinuses.
    const float gap = std::fmin(g, 1 - g);
    return smoothstep(0, lobe.lobeGap, gap * 2) * 0.35f + 0.65f * std::sqrt(std::sin(kPi * g));
}

struct LobePoint {
    float d = far;       // signed distance-like: below 0 inside
    float t = 0;         // along the lobe, 0 ... 1
    float along = 0;     // along the lobe, leaf units
    float across = 0;    // signed distance from its axis
    float w = 0;         // its half-width there
};

LobePoint evaluate(const Lobe& lobe, Vec2 p)
{
    const Vec2 dir {std::sin(lobe.angle), std::cos(lobe.angle)};
    const Vec2 perp {std::cos(lobe.angle), -std::sin(lobe.angle)};
    const Vec2 q = p - lobe.origin;
    LobePoint out;
    out.along = dot(q, dir);
    out.t = out.along / lobe.length;
    const float tc = clamp01(out.t);
    out.across = dot(q, perp) - lobe.bend * lobe.length * tc * tc;
    if (out.t < 0) {
        out.d = length(q);
        return out;
    }
    if (out.t > 1) {
        out.d = std::hypot(out.along - lobe.length, out.across);
        return out;
    }
    const float side = out.across >= 0 ? 1.0f : -1.0f;
    // The teeth and lobes lean towards the tip.
    const float ts = out.t - 0.35f * std::fabs(out.across) / lobe.length;
    const float tl = out.t - lobe.lobeSlant * std::fabs(out.across) / lobe.length;
    float w = lobe.width * profile(lobe, out.t);
    if (lobe.lobes > 0) {
        const float reach = smoothstep(0.04f, 0.2f, out.t) * (1 - smoothstep(0.82f, 1.0f, out.t));
        w *= 1 - lobe.lobeDepth * reach * (1 - lobing(lobe, tl, side));
    }
    if (lobe.teeth > 0) {
        const float reach = smoothstep(lobe.toothStart, lobe.toothStart + 0.15f, out.t) * (1 - smoothstep(0.9f, 0.99f, out.t));
        float cut = lobe.toothDepth * (1 - tooth(lobe.teeth * ts + (side > 0 ? 0.0f : 0.41f), lobe.toothRound));
        if (lobe.teeth2 > 0)
            cut += lobe.tooth2Depth * (1 - tooth(lobe.teeth2 * ts + (side > 0 ? 0.17f : 0.63f), lobe.toothRound));
        w *= 1 - reach * std::fmin(cut, 0.9f);
    }
    out.w = w;
    out.d = std::fabs(out.across) - w;
    return out;
}

float fanDistance(const Fan& fan, Vec2 p, float* angleOut)
{
    const float r = length(p);
    const float phi = std::atan2(p.x, p.y);   // clockwise from up
    *angleOut = phi;
    const float edgeAngle = fan.halfAngle * std::pow(clamp01(r / fan.radius), 0.45f);
    float rim = fan.radius * (1 + fan.wave * std::sin(phi * 11 + 0.7f) + 0.5f * fan.wave * std::sin(phi * 23 + 2));
    rim -= fan.notch * fan.radius * std::pow(std::fmax(0.0f, 1 - std::fabs(phi) / 0.16f), 1.4f);
    // Rounded outer corners.
    rim *= 1 - 0.22f * std::pow(smoothstep(0.55f * fan.halfAngle, fan.halfAngle, std::fabs(phi)), 1.6f);
    return std::fmax(r - rim, (std::fabs(phi) - edgeAngle) * std::fmax(r, 0.05f));
}

struct Stem {
    Vec2 points[33];
};

Stem makeStem(const BladeStyle& style)
{
    Stem stem;
    const Vec2 a {0, 0.04f}, b {style.stemCurve * 0.2f, -style.stemLength * 0.55f}, c {style.stemCurve, -style.stemLength};
    for (int i = 0; i <= 32; ++i) {
        const float s = float(i) / 32;
        stem.points[i] = a * ((1 - s) * (1 - s)) + b * (2 * s * (1 - s)) + c * (s * s);
    }
    return stem;
}

// Distance to the stem's centre line and how far along it (0 at the blade).
float stemDistance(const Stem& stem, Vec2 p, float* along)
{
    float best = far;
    for (int i = 0; i < 32; ++i) {
        const Vec2 a = stem.points[i], b = stem.points[i + 1];
        const Vec2 ab = b - a;
        const float h = clamp01(dot(p - a, ab) / dot(ab, ab));
        const float d = length(p - (a + ab * h));
        if (d < best) {
            best = d;
            *along = (float(i) + h) / 32;
        }
    }
    return best;
}

struct Painter {
    const Blade& blade;
    Stem stem;

    float bladeDistance(Vec2 p, LobePoint* nearest, const Lobe** nearestLobe, bool* inPalm, float* fanAngle) const
    {
        float d = far;
        *inPalm = false;
        *nearestLobe = nullptr;
        float closest = far;
        if (blade.palm > 0) {
            d = length(p - blade.palmCentre) - blade.palm;
            closest = d;
            *inPalm = true;
        }
        if (blade.fan) {
            const float f = fanDistance(*blade.fan, p, fanAngle);
            d = std::fmin(d, f);
        }
        for (const Lobe& lobe : blade.lobes) {
            const LobePoint point = evaluate(lobe, p);
            d = smin(d, point.d, blade.round);
            if (point.d < closest) {
                closest = point.d;
                *nearest = point;
                *nearestLobe = &lobe;
                *inPalm = false;
            }
        }
        return d;
    }

    bool covered(Vec2 p) const
    {
        LobePoint nearest;
        const Lobe* lobe;
        bool palm;
        float angle;
        if (bladeDistance(p, &nearest, &lobe, &palm, &angle) < 0)
            return true;
        float along;
        return stemDistance(stem, p, &along) < blade.style.stemWidth;
    }

    Texel paint(Vec2 p) const
    {
        const BladeStyle& s = blade.style;
        LobePoint nearest;
        const Lobe* lobe = nullptr;
        bool palm = false;
        float fanAngle = 0;
        const float d = bladeDistance(p, &nearest, &lobe, &palm, &fanAngle);
        Texel out;
        if (d >= 0) {
            float along = 0;
            const float ds = stemDistance(stem, p, &along);
            const float width = s.stemWidth * (1 - 0.35f * along);
            if (ds >= width)
                return out;
            // A round stalk: lighter along its middle, a touch darker below.
            const float across = ds / width;
            Colour c = s.stem * (1.08f - 0.4f * across * across);
            c = mix(c, s.dry, 0.25f * smoothstep(0.85f, 1.0f, along));
            out.colour = c;
            out.alpha = 1;
            return out;
        }

        const float inside = -d;
        const float depth = smoothstep(0, 0.24f, inside);
        const float radial = clamp01(length(p) / 1.05f);
        float tn = palm || !lobe ? 0.0f : clamp01(nearest.t);
        if (blade.fan)
            tn = clamp01(length(p) / blade.fan->radius);
        float m = 0.42f * tn + 0.33f * (1 - depth) + 0.25f * radial;
        m += (fbm(p * 2.3f, s.seed) - 0.5f) * 2 * s.mottle;
        m = clamp01(m + (s.turn - 0.5f));
        Colour c = ramp(s.inner, s.middle, s.outer, m);

        // Veins: light lines along every lobe and towards its edge.
        float vein = 0;
        for (const Lobe& l : blade.lobes) {
            if (l.vein <= 0)
                continue;
            const LobePoint point = lobe == &l ? nearest : evaluate(l, p);
            if (point.t < -0.02f || point.t > 0.95f)
                continue;
            const float vw = s.veinWidth * l.vein * (1 - 0.7f * clamp01(point.t));
            const float dist = std::fabs(point.across);
            vein = std::fmax(vein, 1 - smoothstep(0.35f * vw, vw, dist));
            if (l.sideSpacing > 0 && point.t > 0.04f && point.w > 0 && dist < point.w) {
                const float a0 = point.along - dist / std::tan(l.sideAngle);
                const float spacing = l.sideSpacing * l.length;
                const float k = std::round(a0 / spacing);
                if (k >= 1) {
                    const float ds = std::fabs(a0 - k * spacing) * std::sin(l.sideAngle);
                    const float vw2 = 0.55f * vw;
                    const float fade = 1 - smoothstep(0.55f, 1.0f, dist / point.w);
                    vein = std::fmax(vein, (1 - smoothstep(0.35f * vw2, vw2, ds)) * fade * 0.75f);
                }
            }
        }
        if (blade.fan) {
            // Fine veins fanning out from the base.
            const float lines = fanAngle * 34;
            const float g = std::fabs(lines - std::round(lines));
            vein = std::fmax(vein, (1 - smoothstep(0.08f, 0.22f, g)) * 0.6f * smoothstep(0.05f, 0.3f, length(p)));
        }
        c = mix(c, s.veinColour, s.veinStrength * vein);

        // Tar spots with a pale halo.
        if (s.spots > 0) {
            // Only well inside the blade, never cutting its edge.
            const float away = smoothstep(0.1f, 0.18f, inside);
            const float n = noise(p * 10, s.seed + 3);
            const float threshold = 0.93f - 0.1f * s.spots;
            c = mix(c, mix(c, hex(0xf2c640), 0.6f), smoothstep(threshold - 0.07f, threshold, n) * 0.5f * away);
            c = mix(c, hex(0x2a180e), smoothstep(threshold, threshold + 0.012f, n) * 0.85f * away);
        }
        // Edges dried brown.
        if (s.dryEdge > 0) {
            const float e = 1 - smoothstep(0, 0.09f, inside);
            const float n = 0.55f + 0.9f * noise(p * 6, s.seed + 5);
            c = mix(c, s.dry, clamp01(s.dryEdge * e * n));
        }

        float shade = 1;
        if (!palm && lobe && nearest.w > 0)
            shade -= s.fold * std::clamp(nearest.across / nearest.w, -1.0f, 1.0f);
        if (blade.fan)
            shade -= s.fold * std::clamp(fanAngle, -1.0f, 1.0f) * 0.6f;
        shade *= 1 + s.texture * (fbm(p * 13, s.seed + 7) - 0.5f) * 2;
        // A thin darker rim keeps the shape clear on pale windows.
        shade *= 1 - 0.28f * (1 - smoothstep(0, 0.016f, inside));
        out.colour = c * shade;
        out.alpha = 1;
        return out;
    }
};

} // namespace

QImage paintBlade(const Blade& blade, int size, int margin, int samples)
{
    Painter painter {blade, makeStem(blade.style)};
    const float rotation = blade.style.rotation;

    // The sprite's extent once turned, from a coarse look over leaf space.
    float x0 = far, x1 = -far, y0 = far, y1 = -far;
    const int grid = 220;
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i) {
            const Vec2 p {(float(i) + 0.5f) / grid * 3.6f - 1.8f, (float(j) + 0.5f) / grid * 3.6f - 1.8f};
            if (!painter.covered(p))
                continue;
            const Vec2 r = rotate(p, rotation);
            x0 = std::fmin(x0, r.x);
            x1 = std::fmax(x1, r.x);
            y0 = std::fmin(y0, r.y);
            y1 = std::fmax(y1, r.y);
        }
    return renderFitted(size, margin, samples, rotation, {x0, x1, y0, y1}, [&](Vec2 p) { return painter.paint(p); });
}

} // namespace leafart
