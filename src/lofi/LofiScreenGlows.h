#pragma once

#include "lofi/Lofi.h"

#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

// Glows screened over a painted scene's frame, composed on the processor. A software
// rasteriser runs a shader for every pixel of a glow's octagon and blends it, and a scene's
// mist is a few glows a third of the screen wide; here each pixel's colour comes from the
// shader's own arithmetic in floats (the distance from the centre over the radius, times the
// opacity and the colour, times 255 rounded to the nearest level) and is screened in eight
// bits as the blender does it (x * y / 255 rounded as it rounds it), so the picture is the
// one the pass draws.
namespace LofiScreenGlows {

// A glow this composes: round, not through a mask.
bool composable(const LofiPrim& p);

// Where the scene lies in the target: scene point (0, 0) at origin, a target pixel a scene unit.
struct Place {
    QSize target;
    float originX = 0, originY = 0;
};

// The target pixels a glow may change (within the target; empty when none): its disc, less
// the faint rim whose colour rounds to nothing.
QRect bounds(const LofiPrim& glow, const Place& place);

// The glows gathered into rectangles that do not overlap, each with the glows that may change
// it in their order: each rectangle can be read, composed and written back on its own. A
// group's bands cover the pixels its glows may change, a few rows each, as wide as the glows
// reach within those rows (less than the rectangle, whose corners round discs leave alone).
struct Group {
    QRect rect;
    std::vector<std::size_t> glows;   // indices into the glows given
    std::vector<QRect> bands;         // within rect, top to bottom, not overlapping
};
std::vector<Group> groups(const LofiPrim* glows, std::size_t count, const Place& place);

// Screens the glows, in their order, over `pixels`: the target's pixels inside `rect` (B, G,
// R, A words, `stride` words a row, the rectangle's top left first). Nothing outside changes,
// and a pixel's alpha is kept.
void compose(const LofiPrim* glows, std::size_t count, const Place& place, const QRect& rect, std::uint32_t* pixels,
             std::size_t stride);

} // namespace LofiScreenGlows
