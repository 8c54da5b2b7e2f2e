#pragma once

#include "lofi/Lofi.h"

#include <cmath>

// Water rows of the pixel scenes that sway sideways: every row r0...r1 of the painting is
// redrawn shifted by a whole number of pixels following two crossing waves, p being the
// wave's clock (rate x t). Rows that come out unshifted add nothing. Leaves the mask alone.
inline int swellOffset(float p, int row)
{
    const float q = 0.8f * static_cast<float>(row);
    return static_cast<int>(roundAway(0.62f * (std::sin(p + q) + 0.6f * std::sin(0.63f * p - 1.7f * q))));
}

inline void swellRows(Sketch& sk, int r0, int r1, float p)
{
    for (int r = r0; r <= r1; ++r) {
        const int off = swellOffset(p, r);
        if (off != 0)
            sk.strip(160.0f + static_cast<float>(off), static_cast<float>(r) + 0.5f, 160, 0.5f,
                     static_cast<float>(off), 0, 1);
    }
}
