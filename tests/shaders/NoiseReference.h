#pragma once

// The shaders' hash and noise helpers worked out on the CPU in single precision, written
// from their definitions, to check the GPU against.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace noiseref {

struct V2 {
    float x, y;
};

inline std::uint32_t hashu(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

inline float hash2i(int cx, int cy)
{
    const std::uint32_t h = hashu((std::uint32_t(cx) * 1597334677u) ^ hashu(std::uint32_t(cy) + 0x9e3779b9u));
    return float(h) / 4294967295.0f;
}

// The lattice as the texture holds it: row by row, y outer.
inline std::vector<std::uint8_t> lattice()
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            const std::uint32_t h = hashu((x * 1597334677u) ^ hashu(y + 0x9e3779b9u));
            float value = float(h);
            value *= 1.0f / 4294967296.0f;
            value *= 255.0f;
            bytes.push_back(std::uint8_t(value));
        }
    return bytes;
}

inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smooth(float f) { return f * f * (3.0f - 2.0f * f); }
inline float fractf(float x) { return x - std::floor(x); }

inline float vnoise(V2 p)
{
    const float ix = std::floor(p.x), iy = std::floor(p.y);
    const float ux = smooth(p.x - ix), uy = smooth(p.y - iy);
    const int cx = int(ix), cy = int(iy);
    return mix(mix(hash2i(cx, cy), hash2i(cx + 1, cy), ux), mix(hash2i(cx, cy + 1), hash2i(cx + 1, cy + 1), ux), uy);
}

// The lattice texel of a point, repeating every 256 cells.
inline float hashT(const std::vector<std::uint8_t>& lat, int cx, int cy)
{
    return float(lat[std::size_t((cy & 255) * 256 + (cx & 255))]) / 255.0f;
}

// What the filtered read of vnoiseT gives: the lattice values of the cell's corners,
// mixed with the smoothstepped fraction.
inline float vnoiseT(const std::vector<std::uint8_t>& lat, V2 p)
{
    const float ix = std::floor(p.x), iy = std::floor(p.y);
    const float wx = smooth(p.x - ix), wy = smooth(p.y - iy);
    const int cx = int(ix), cy = int(iy);
    return mix(mix(hashT(lat, cx, cy), hashT(lat, cx + 1, cy), wx), mix(hashT(lat, cx, cy + 1), hashT(lat, cx + 1, cy + 1), wx), wy);
}

template <typename Noise> float fbmWith(V2 p, int oct, Noise noise)
{
    float s = 0, a = 0.5f, n = 0;
    for (int k = 0; k < oct; ++k) {
        s += a * noise(p);
        n += a;
        p = { 1.6f * p.x + 1.2f * p.y + 5.1f, -1.2f * p.x + 1.6f * p.y + 1.7f };
        a *= 0.5f;
    }
    return s / n;
}

inline float fbm(V2 p, int oct) { return fbmWith(p, oct, vnoise); }
inline float fbmT(const std::vector<std::uint8_t>& lat, V2 p, int oct)
{
    return fbmWith(p, oct, [&](V2 q) { return vnoiseT(lat, q); });
}

inline V2 grad2(int cx, int cy)
{
    const float angle = hash2i(cx, cy) * 6.2831853f;
    return { std::cos(angle), std::sin(angle) };
}

inline float gnoise(V2 p)
{
    const float ix = std::floor(p.x), iy = std::floor(p.y);
    const float fx = p.x - ix, fy = p.y - iy;
    const float ux = smooth(fx), uy = smooth(fy);
    const int cx = int(ix), cy = int(iy);
    auto dotg = [](V2 g, float x, float y) { return g.x * x + g.y * y; };
    const float a = dotg(grad2(cx, cy), fx, fy);
    const float b = dotg(grad2(cx + 1, cy), fx - 1, fy);
    const float c = dotg(grad2(cx, cy + 1), fx, fy - 1);
    const float d = dotg(grad2(cx + 1, cy + 1), fx - 1, fy - 1);
    return mix(mix(a, b, ux), mix(c, d, ux), uy) * 1.41f;
}

inline float ridged(V2 p, int oct)
{
    float s = 0, a = 0.5f, w = 1, n = 0;
    for (int k = 0; k < oct; ++k) {
        float r = 1.0f - std::fabs(gnoise(p));
        r *= r;
        s += a * r * w;
        n += a;
        w = std::clamp(1.6f * r, 0.0f, 1.0f);
        p = { 1.7f * p.x + 1.1f * p.y + 2.3f, -1.1f * p.x + 1.7f * p.y + 7.9f };
        a *= 0.5f;
    }
    return s / n;
}

struct Cell {
    float nearest, border;
    int cx, cy;
};

template <typename Hash> Cell voronoiWith(V2 p, Hash hash)
{
    const float ipx = std::floor(p.x), ipy = std::floor(p.y);
    const float fx = p.x - ipx, fy = p.y - ipy;
    float d1 = 8, d2 = 8;
    int bx = int(ipx), by = int(ipy);
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = int(ipx) + i, cy = int(ipy) + j;
            const float rx = float(i) + hash(cx, cy) - fx;
            const float ry = float(j) + hash(cx + 31, cy + 17) - fy;
            const float dd = rx * rx + ry * ry;
            if (dd < d1) {
                d2 = d1;
                d1 = dd;
                bx = cx;
                by = cy;
            } else if (dd < d2) {
                d2 = dd;
            }
        }
    return { std::sqrt(d1), std::sqrt(d2) - std::sqrt(d1), bx, by };
}

inline Cell voronoi(V2 p) { return voronoiWith(p, hash2i); }
inline Cell voronoiT(const std::vector<std::uint8_t>& lat, V2 p)
{
    return voronoiWith(p, [&](int x, int y) { return hashT(lat, x, y); });
}

} // namespace noiseref
