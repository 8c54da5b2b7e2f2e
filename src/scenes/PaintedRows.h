#pragma once

#include "lofi/Lofi.h"

#include <algorithm>
#include <cmath>

// Rows of a painting redrawn with a small sideways shift, which is how the painted scenes make
// water and hanging paper waver.

// Height in drawable pixels of one wavering row: thin enough to read as a ripple, never below
// two pixels so that a small window does not pay for hundreds of rows.
inline float paintedRowHeight(float H) { return std::max(2.0f, std::round(H / 400)); }

// The painting's row from y, h pixels high, between x0 and x0 + w, shown shifted right by dx.
// Nothing for a row without width.
inline void paintedRow(Sketch& sk, float y, float h, float x0, float w, float dx, float a)
{
    if (!(w > 0))
        return;
    sk.strip(x0 + dx + w / 2, y + h / 2, w / 2, h / 2, dx, 0, a);
}
