#pragma once

#include "lofi/Lofi.h"

// Reflections on puddles and wet streets in the pixel-art scenes: rows of the painting drawn
// again a pixel or so to the side, the shift travelling along the rows as a slow wave.

// The wave of the rows: with p = tRate t and q = rowRate r, row r is shifted by
// round(0.62 (sin(p + q) + 0.6 sin(0.63 p - 1.7 q))) whole pixels (-1, 0 or 1).
struct RowWave {
    float tRate = 0;
    float rowRate = 0;
};

int rowShift(RowWave wave, float t, int row);

// Rows from ... to (both included) of the painting redrawn across the whole picture, each
// shifted by the wave, into sk under mask; sk's mask is 0 afterwards. A row whose shift is 0
// adds nothing (it would redraw the painting unchanged). Takes nothing from Rnd.
void puddleRowsPx(Sketch& sk, float t, int from, int to, RowWave wave, int mask);
