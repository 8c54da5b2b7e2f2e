#include "Leaves.h"

#include "Kit.h"

#include <algorithm>

namespace leafart {

namespace {

// One cherry petal: narrow at its base, widest two thirds up, a rounded top with a small
// cleft in the middle; pale pink that deepens towards the base, with fine veins fanning out.
// Petal space: base at (0, 0), cleft near (0, 1), y up.
struct Petal {
    float width = 0.42f;        // half-width at the widest
    float p = 0.8f;             // how fast it widens from the base
    float q = 0.38f;            // how blunt its top is
    float notch = 0.12f;        // depth of the cleft
    float notchWidth = 0.14f;   // half-width of the cleft
    float skew = 0;             // sideways lean of the top
    float squeeze = 1;          // narrower when seen at an angle
    float curl = 0;             // one side turned away from the light
    Colour base, body, edge, vein;
    float veinStrength = 0.16f;
    float blush = 0;            // deeper pink along the cleft
    float rotation = 0;
    std::uint32_t seed = 1;
};

struct Palette {
    std::uint32_t base, body, edge, vein;
};

float profile(const Petal& s, float t)
{
    if (t <= 0 || t >= 1)
        return 0;
    const float peak = std::pow(s.p / (s.p + s.q), s.p) * std::pow(s.q / (s.p + s.q), s.q);
    return std::pow(t, s.p) * std::pow(1 - t, s.q) / peak;
}

// Signed distance-like value (below 0 inside) and the petal's own coordinates.
float distance(const Petal& s, Vec2 pt, float* across, float* w)
{
    const float t = pt.y;
    const float tc = clamp01(t);
    const float a = (pt.x - s.skew * tc * tc) / s.squeeze;
    *across = a;
    const float wave = 1 + 0.05f * (noise({t * 5, 0.5f}, s.seed) - 0.5f);
    *w = s.width * profile(s, t) * wave;
    const float top = 1 - s.notch * std::pow(std::fmax(0.0f, 1 - std::fabs(a) / (1.3f * s.notchWidth)), 1.35f);
    return std::fmax(std::fmax(std::fabs(a) - *w, t - top), -t);
}

Texel paint(const Petal& s, Vec2 pt)
{
    float across = 0, w = 0;
    const float d = distance(s, pt, &across, &w);
    Texel out;
    if (d >= 0)
        return out;
    const float t = clamp01(pt.y);
    const float inside = -d;
    const float e = w > 0 ? clamp01(std::fabs(across) / w) : 1;

    Colour c = mix(s.base, s.body, smoothstep(0.0f, 0.38f, t));
    c = mix(c, s.edge, 0.65f * smoothstep(0.45f, 1.0f, std::fmax(e, t * 0.92f)));
    if (s.blush > 0) {
        const float cleft = smoothstep(0.8f, 1.0f, t) * (1 - smoothstep(0, s.notchWidth * 1.6f, std::fabs(across)));
        c = mix(c, s.body * 0.96f, s.blush * cleft);
    }
    // Veins fanning out from the base.
    const float r = std::hypot(across, t);
    const float angle = std::atan2(across, std::fmax(t, 0.001f));
    const float spacing = 0.12f;
    const float g = angle / spacing + 0.22f * std::sin(t * 9 + angle * 5) + 0.3f * (noise({angle * 6, t * 3}, s.seed + 2) - 0.5f);
    const float arc = std::fabs(g - std::round(g)) * spacing * r;
    const float vein = (1 - smoothstep(0.002f, 0.008f, arc)) * smoothstep(0.04f, 0.2f, t) * (1 - smoothstep(0.55f, 0.95f, t));
    c = mix(c, s.vein, s.veinStrength * vein);

    // A cupped petal: lit from the upper left, its edges turned a little away.
    const float side = std::clamp(across / std::fmax(w, 0.01f), -1.0f, 1.0f);
    float turned = 0.35f * e * e + 0.25f * std::fmax(side, 0.0f);
    turned += s.curl * smoothstep(-0.3f, 1.0f, side);
    c = mix(c, mix(s.base, s.body, 0.55f) * 0.97f, clamp01(turned) * 0.45f);
    float shade = 1 - 0.03f * side;
    shade *= 1 + 0.025f * (fbm(pt * 23, s.seed + 9) - 0.5f) * 2;
    // A faint deeper rim keeps it clear against pale windows.
    const float rim = 1 - smoothstep(0, 0.022f, inside);
    c = mix(c, s.base, 0.28f * rim);
    out.colour = c * shade;
    out.alpha = 0.97f;
    return out;
}

} // namespace

QImage petalCell(int index, int size, int margin, int samples)
{
    const Palette pale {0xe4758f, 0xf9c8d5, 0xfff0f4, 0xec9fb4};
    const Palette rose {0xd95c82, 0xf6b4c8, 0xfde5ec, 0xe68aa6};
    const Palette blossom {0xe98ba2, 0xfcdde5, 0xfff8fa, 0xf0b4c4};
    const Palette deep {0xcf4e79, 0xf29ab6, 0xfad2de, 0xdc6f93};
    const Palette palettes[4] = {pale, rose, blossom, deep};

    struct Variant {
        int palette;
        float width, p, q, notch, notchWidth, skew, squeeze, curl, blush, rotation;
    };
    const Variant variants[16] = {
        {0, 0.40f, 0.80f, 0.55f, 0.08f, 0.10f, 0.00f, 1.00f, 0.0f, 0.3f, -8},
        {1, 0.37f, 0.85f, 0.58f, 0.09f, 0.09f, 0.05f, 0.92f, 0.2f, 0.0f, 14},
        {2, 0.42f, 0.70f, 0.52f, 0.07f, 0.11f, -0.05f, 1.00f, 0.0f, 0.0f, 26},
        {0, 0.36f, 0.90f, 0.60f, 0.10f, 0.09f, 0.08f, 0.70f, 0.5f, 0.2f, -20},
        {3, 0.39f, 0.80f, 0.55f, 0.07f, 0.10f, -0.04f, 1.00f, 0.1f, 0.4f, 4},
        {2, 0.41f, 0.75f, 0.50f, 0.09f, 0.11f, 0.03f, 0.85f, 0.3f, 0.0f, -32},
        {1, 0.40f, 0.78f, 0.56f, 0.06f, 0.09f, 0.00f, 0.60f, 0.6f, 0.2f, 12},
        {0, 0.37f, 0.82f, 0.58f, 0.10f, 0.10f, -0.08f, 0.95f, 0.0f, 0.0f, 38},
        {2, 0.42f, 0.72f, 0.54f, 0.08f, 0.11f, 0.05f, 1.00f, 0.2f, 0.3f, -14},
        {3, 0.36f, 0.86f, 0.60f, 0.09f, 0.09f, 0.07f, 0.78f, 0.4f, 0.5f, 22},
        {0, 0.41f, 0.76f, 0.52f, 0.07f, 0.11f, 0.00f, 1.00f, 0.1f, 0.1f, 0},
        {1, 0.35f, 0.92f, 0.62f, 0.11f, 0.08f, -0.06f, 0.88f, 0.3f, 0.3f, -26},
        {2, 0.40f, 0.80f, 0.55f, 0.08f, 0.10f, 0.09f, 0.55f, 0.7f, 0.0f, 30},
        {0, 0.40f, 0.78f, 0.56f, 0.09f, 0.10f, -0.03f, 1.00f, 0.0f, 0.4f, -4},
        {1, 0.38f, 0.84f, 0.57f, 0.07f, 0.10f, 0.04f, 0.96f, 0.2f, 0.2f, 18},
        {2, 0.38f, 0.80f, 0.58f, 0.10f, 0.10f, -0.05f, 0.74f, 0.45f, 0.1f, -38},
    };
    const Variant& v = variants[std::clamp(index, 0, 15)];
    const Palette& colours = palettes[v.palette];
    Petal s;
    s.width = v.width;
    s.p = v.p;
    s.q = v.q;
    s.notch = v.notch;
    s.notchWidth = v.notchWidth;
    s.skew = v.skew;
    s.squeeze = v.squeeze;
    s.curl = v.curl;
    s.blush = v.blush;
    s.base = hex(colours.base);
    s.body = hex(colours.body);
    s.edge = hex(colours.edge);
    s.vein = hex(colours.vein);
    s.rotation = v.rotation * kPi / 180;
    s.seed = std::uint32_t(300 + index);

    // Fit the turned petal into the cell: its box from a coarse look.
    float x0 = 1e6f, x1 = -1e6f, y0 = 1e6f, y1 = -1e6f;
    const int grid = 200;
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i) {
            const Vec2 p {(float(i) + 0.5f) / grid * 2.4f - 1.2f, (float(j) + 0.5f) / grid * 1.4f - 0.2f};
            float across, w;
            if (distance(s, p, &across, &w) >= 0)
                continue;
            const Vec2 r = rotate(p, s.rotation);
            x0 = std::fmin(x0, r.x);
            x1 = std::fmax(x1, r.x);
            y0 = std::fmin(y0, r.y);
            y1 = std::fmax(y1, r.y);
        }
    // Two pixels to spare: the coarse look can miss the tip of a tooth by about that.
    return renderFitted(size, margin, samples, s.rotation, {x0, x1, y0, y1}, [&](Vec2 p) { return paint(s, p); });
}

} // namespace leafart
