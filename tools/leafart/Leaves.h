#pragma once

#include <QImage>

namespace leafart {

// The atlases' cells: 4 x 4 pictures, cell c in column c % 4 and row c / 4.
constexpr int cellSize = 128;
constexpr int cellMargin = 8;   // transparent border, so mipmaps keep the cells apart
constexpr int samples = 4;      // 4 x 4 points per pixel

// The cells of "leaves.png" that hold maple leaves (the veranda scene draws only these).
constexpr int mapleCells[] = {0, 3, 5, 6, 9, 11, 12, 14};

// Cell `index` of "leaves.png": an autumn leaf (maples in the maple cells; oak, birch,
// ginkgo, beech, cherry and aspen elsewhere).
QImage leafCell(int index, int size, int margin, int samples);
// Cell `index` of "petals.png": a cherry petal.
QImage petalCell(int index, int size, int margin, int samples);

} // namespace leafart
