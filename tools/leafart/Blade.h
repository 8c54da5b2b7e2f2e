#pragma once

// A leaf blade built from lobes: each lobe is a shape along its own axis (a width profile,
// teeth along its edge, lobing for oak-like leaves), joined to the others and to a central
// palm with a smooth union, so that sinuses come out rounded or sharp as asked. Veins run
// along every lobe's axis with side veins towards its edge; a curved stem hangs from the
// base. Leaf space: the stem meets the blade at (0, 0), the leaf points up (y up), its
// longest lobe is about 1 long.

#include "Kit.h"

#include <optional>
#include <vector>

namespace leafart {

struct Lobe {
    Vec2 origin;          // where its axis starts
    float angle = 0;      // direction, radians clockwise from up
    float length = 1;
    float width = 0.2f;   // largest half-width
    float p = 0.9f;       // how fast it widens from its origin (small: broad at once)
    float q = 1.2f;       // how its tip narrows (below 1 blunt, above 1 drawn out)
    float bend = 0;       // sideways curve of the axis at the tip, in lengths
    // Teeth along the edge (pointing towards the tip): count along the lobe, depth as a
    // share of the width, and a finer second row.
    float teeth = 0;
    float toothDepth = 0;
    float teeth2 = 0;
    float tooth2Depth = 0;
    float toothRound = 1.6f;   // below 1: rounded teeth; above: sharp
    float toothStart = 0.25f;
    // Lobing along the edge (oaks): lobes per side, how deep the sinuses cut (share of the
    // width), how wide they are, and whether the lobes end in points.
    float lobes = 0;
    float lobeDepth = 0;
    float lobeGap = 0.35f;
    bool pointedLobes = false;
    float lobeSlant = 0.1f;   // how far the lobes lean towards the tip
    float lobeOffset = 0.2f;  // the left side's lobes, shifted by this share of a lobe
    float lobePhase = 0;
    // Veins: the main vein's strength and side veins (spacing along the lobe, angle to it).
    float vein = 1;
    float sideSpacing = 0;
    float sideAngle = 0.8f;
};

// A ginkgo's fan, in polar terms about the base.
struct Fan {
    float radius = 1;
    float halfAngle = 1.0f;   // radians either side of up, at the rim
    float notch = 0.18f;      // depth of the cleft in the middle of the rim
    float wave = 0.03f;
};

struct BladeStyle {
    Colour inner, middle, outer;   // the turning colours, from the heart out to the tips
    float turn = 0.5f;             // how far the outer colours reach in (0 ... 1)
    float mottle = 0.25f;          // blotchy patches of the colours
    Colour veinColour;
    float veinStrength = 0.3f;
    float veinWidth = 0.016f;
    Colour stem;
    float stemLength = 0.3f;
    float stemWidth = 0.022f;
    float stemCurve = 0.08f;
    Colour dry = hex(0x6b3a1c);    // brown of dried edges and spots
    float dryEdge = 0;             // how much the edge has dried (0 ... 1)
    float spots = 0;               // tar spots (0 ... 1)
    float texture = 0.12f;         // fine grain
    float fold = 0.08f;            // light and shade of the two halves of each lobe
    float rotation = 0;            // radians, the sprite's turn in its cell
    std::uint32_t seed = 1;
};

struct Blade {
    std::vector<Lobe> lobes;
    std::optional<Fan> fan;
    Vec2 palmCentre {0, 0.06f};
    float palm = 0;       // radius of the central palm disc (0: none)
    float round = 0.03f;  // how rounded the sinuses are
    BladeStyle style;
};

// The sprite of one blade, fitted into a cell of `size` pixels with `margin` pixels of
// transparent border, painted with `samples`^2 points per pixel.
QImage paintBlade(const Blade& blade, int size, int margin, int samples);

} // namespace leafart
