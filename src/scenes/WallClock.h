#pragma once

#include <algorithm>
#include <cmath>

// The seconds hand of the scenes' wall clocks, from the wall clock's time (seconds since
// 1970): a position 0...60 that stands on each second for 7/8 of it and jumps to the next
// within the first eighth.
inline float secondsHand(double now)
{
    const float s = static_cast<float>(now - 60.0 * std::floor(now / 60.0));
    const float whole = std::floor(s);
    return whole + std::min(1.0f, 8 * (s - whole));
}
