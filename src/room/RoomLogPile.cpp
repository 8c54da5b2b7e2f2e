#include "room/RoomLogPile.h"

#include <algorithm>
#include <cmath>

int RoomLogPile::countFor(double fuel)
{
    if (!(fuel > 0))
        return 0;
    // The small subtraction keeps a whole number of logs' fuel at that many logs.
    return int(std::min(std::ceil(fuel / 1800.0 - 0.0001), 3.0));
}

void RoomLogPile::reset(int count)
{
    const auto n = std::size_t(std::max(count, 0));
    alpha.assign(n, 0.0f);
    drop.assign(n, 0.0f);
    dropVel.assign(n, 0.0f);
    shown = -1;
    burnAwayOK = true;
}

void RoomLogPile::step(int n, float dt)
{
    n = std::clamp(n, 0, slotCount());
    if (shown < 0) {
        // Logs there at start appear in place.
        shown = n;
        for (int j = 0; j < slotCount(); ++j)
            alpha[std::size_t(j)] = j < n ? 1.0f : 0.0f;
    } else if (n > shown) {
        for (int k = shown; k < n; ++k) {
            drop[std::size_t(k)] = -dropHeight;
            dropVel[std::size_t(k)] = 0;
            alpha[std::size_t(k)] = 0.001f;
        }
        // A freshly stacked pile shows no burning edge until a log has burned out.
        burnAwayOK = false;
    } else if (n < shown) {
        // With the burn-away on, the log has already burned away on screen.
        if (burnAwayOK) {
            for (int k = n; k < shown; ++k)
                alpha[std::size_t(k)] = 0;
        }
        burnAwayOK = true;
    }
    shown = n;

    for (int j = 0; j < slotCount(); ++j) {
        const auto i = std::size_t(j);
        const float target = j < n ? 1.0f : 0.0f;
        if (alpha[i] < target)
            alpha[i] = std::min(alpha[i] + fadeIn * dt, 1.0f);
        else if (alpha[i] > target)
            alpha[i] = std::max(alpha[i] - fadeOut * dt, 0.0f);
        if (drop[i] != 0 || dropVel[i] != 0) {
            dropVel[i] += gravity * dt;
            drop[i] += dropVel[i] * dt;
            if (drop[i] >= 0) {
                const float landing = dropVel[i];
                drop[i] = 0;
                dropVel[i] = landing > bounceSpeed ? -0.25f * landing : 0.0f;
            }
        }
    }
}

bool RoomLogPile::isMoving() const
{
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        // A bouncing log passes drop 0 on its way up; its speed still counts.
        if (drop[i] != 0 || dropVel[i] != 0)
            return true;
        const bool present = int(i) < shown;
        if (alpha[i] != (present ? 1.0f : 0.0f))
            return true;
    }
    return false;
}
