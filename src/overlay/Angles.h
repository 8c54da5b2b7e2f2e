#pragma once

#include <cmath>

// Angles of the overlay's particles, in radians.
namespace angles {

inline constexpr float pi = 3.14159265358979f;

// An angle difference brought into -pi ... pi.
inline float wrap(float a)
{
    a = std::fmod(a, 2 * pi);
    if (a > pi)
        a -= 2 * pi;
    else if (a < -pi)
        a += 2 * pi;
    return a;
}

} // namespace angles
