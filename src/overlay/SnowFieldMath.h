#pragma once

// Small helpers shared by the snow field's files: the physics of piles, the field, the
// snowballs and the drawing.

#include "overlay/SnowField.h"
#include "platform/Numbers.h"

#include <array>
#include <cmath>

namespace snowfield {
// A flake's or chunk's snow is spread over seven columns by this kernel (it sums to 1).
inline constexpr std::array<float, 7> kernel = {0.06f, 0.12f, 0.18f, 0.28f, 0.18f, 0.12f, 0.06f};
// Neighbouring columns may differ by this much (a slope of 0.9 over the 3-point spacing).
inline const float repose = 0.9f * 3.0f;

inline Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
inline Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
inline Float2 operator*(Float2 a, float s) { return {a.x * s, a.y * s}; }
inline float length(Float2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline Float2 toFloat2(QPointF p) { return {float(p.x()), float(p.y())}; }

// The column of a position d (in columns from the pile's start) truncated towards zero, when
// it lies on the pile: d in (-1, n).
inline bool truncColumn(float d, int n, int& i)
{
    if (!(d > -1.0f) || !(d < float(n)))
        return false;
    i = int(d);
    return true;
}

// The nearest column, halves away from zero, when it lies on the pile.
inline bool roundColumn(float d, int n, int& i)
{
    if (!(d > -0.5f) || !(d < float(n) - 0.5f))
        return false;
    i = int(std::round(d));
    return true;
}

// trunc(d) clamped to [lo, hi] before it becomes an int (d may be far off or not finite).
inline int truncClamped(float d, int lo, int hi)
{
    if (!(d > float(lo)))
        return lo;
    if (!(d < float(hi)))
        return hi;
    return int(d);
}

} // namespace snowfield
