#pragma once

// One painter a scene: each draws its scene's painting on the canvas, in the scene's own
// units (fractions of the picture, or art pixels for pixel scenes).

#include "Kit.h"

namespace sceneart {

void paintStreet(Canvas& k, const LofiSpec& spec);
void paintRooftop(Canvas& k, const LofiSpec& spec);
void paintTrain(Canvas& k, const LofiSpec& spec);
void paintApartment(Canvas& k, const LofiSpec& spec);

} // namespace sceneart
