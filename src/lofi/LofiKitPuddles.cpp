/*
 * Turns time and row number into a small sideways shift, and redraws the rows that move as
 * one-pixel-high strips.
 */
#include "lofi/LofiKitPuddles.h"

#include <cmath>

int rowShift(RowWave wave, float t, int row)
{
    const float p = wave.tRate * t;
    const float q = wave.rowRate * static_cast<float>(row);
    // The sum peaks at 0.62 x 1.6 = 0.992, so a larger factor could shift rows by two pixels.
    const float off = roundAway(0.62f * (std::sin(p + q) + 0.6f * std::sin(0.63f * p - 1.7f * q)));
    // A time that is not a number shifts nothing.
    return std::isfinite(off) ? static_cast<int>(off) : 0;
}

void puddleRowsPx(Sketch& sk, float t, int from, int to, RowWave wave, int mask)
{
    sk.mask = mask;
    for (int r = from; r <= to; ++r) {
        const int off = rowShift(wave, t, r);
        if (off != 0)
            sk.strip(160.0f + static_cast<float>(off), static_cast<float>(r) + 0.5f, 160, 0.5f,
                     static_cast<float>(off), 0, 1);
    }
    sk.mask = 0;
}
