#pragma once

// Small tools of the atlas painter: a seeded random stream, value noise, colours and the
// supersampled cell renderer. Everything is computed from the code alone, so the pictures
// come out the same on every run.

#include "platform/Numbers.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <functional>

namespace leafart {

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }
inline Vec2 rotate(Vec2 p, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

inline float clamp01(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// The smooth minimum of two distances: fills the corner where two shapes meet (k wide).
inline float smin(float a, float b, float k)
{
    if (k <= 0)
        return std::fmin(a, b);
    const float h = std::fmax(k - std::fabs(a - b), 0.0f) / k;
    return std::fmin(a, b) - h * h * k * 0.25f;
}

// A seeded stream (splitmix64).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float unit() { return float(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * unit(); }

private:
    std::uint64_t state_;
};

// Smooth value noise in 0 ... 1 with one lattice cell per unit; `seed` picks the pattern.
float noise(Vec2 p, std::uint32_t seed);
// Four octaves of it, 0 ... 1.
float fbm(Vec2 p, std::uint32_t seed);

// A colour with straight (not premultiplied) components 0 ... 1.
struct Colour {
    float r = 0, g = 0, b = 0;
};
Colour hex(std::uint32_t rgb);
inline Colour mix(Colour a, Colour b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
inline Colour operator*(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }
// Through three stops: a at 0, b at 0.5, c at 1.
Colour ramp(Colour a, Colour b, Colour c, float t);

// One supersample of a sprite: its colour and whether it is covered, with an opacity.
struct Texel {
    Colour colour;
    float alpha = 0;
};

// Renders a square cell of `size` pixels from a painter of sprite space, `samples` x
// `samples` points per pixel, averaged with premultiplied colour. The painter takes a point
// in sprite space, where the cell spans -1 ... 1 on both axes, y up.
QImage renderCell(int size, int samples, const std::function<Texel(Vec2)>& paint);

// A box in a sprite's own space.
struct Box {
    float x0, x1, y0, y1;
};

// Renders a sprite given in its own space, turned by `rotation` and fitted into a cell of
// `size` pixels so that everything it covers lies inside the `margin` and fills the rest
// as far as its shape allows. `estimate` is a first guess of its extent once turned; the
// fit is then corrected from the pixels actually covered.
QImage renderFitted(int size, int margin, int samples, float rotation, Box estimate,
                    const std::function<Texel(Vec2)>& paint);

// Puts 16 cells of the same size into a 4 x 4 atlas, row by row; straight alpha, ready for PNG.
QImage atlas(const QImage cells[16]);

} // namespace leafart
