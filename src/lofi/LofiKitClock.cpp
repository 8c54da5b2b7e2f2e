#include "lofi/LofiKitClock.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

SecondHand SecondHand::at(double wallSeconds)
{
    constexpr float halfPi = 1.57079632679490f;
    // The second within the minute in double precision (the date is large), then single.
    const float sec = static_cast<float>(wallSeconds - 60.0 * std::floor(wallSeconds / 60.0));
    const float whole = std::floor(sec);
    SecondHand h;
    h.pos = whole + std::min(1.0f, 8 * (sec - whole));
    h.angle = h.pos * kTwoPi / 60 - halfPi;
    h.dir = {std::cos(h.angle), std::sin(h.angle)};
    return h;
}

void SecondHand::pixels(Sketch& sk, Vec2 centre, int count, Vec3 col, float a) const
{
    for (int i = 0; i < count; ++i) {
        const float k = static_cast<float>(i);
        sk.px(centre.x + k * dir.x, centre.y + k * dir.y, col, a);
    }
}
