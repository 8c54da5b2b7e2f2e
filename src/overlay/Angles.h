#pragma once

#include "platform/Numbers.h"

#include <cmath>

// Angles of the overlay's particles, in radians.
namespace angles {

// An angle difference brought into -pi ... pi.
inline float wrap(float a)
{
    a = std::fmod(a, 2 * kPi);
    if (a > kPi)
        a -= 2 * kPi;
    else if (a < -kPi)
        a += 2 * kPi;
    return a;
}

} // namespace angles
