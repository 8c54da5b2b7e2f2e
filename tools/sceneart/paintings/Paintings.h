#pragma once

// One painter a scene: each draws its scene's painting on the canvas, in the scene's own
// units (fractions of the picture, or art pixels for pixel scenes).

#include "Kit.h"

namespace sceneart {

void paintStreet(Canvas& k, const LofiSpec& spec);
void paintRooftop(Canvas& k, const LofiSpec& spec);
void paintTrain(Canvas& k, const LofiSpec& spec);
void paintApartment(Canvas& k, const LofiSpec& spec);
void paintLaundromat(Canvas& k, const LofiSpec& spec);
void paintAttic(Canvas& k, const LofiSpec& spec);
void paintCamper(Canvas& k, const LofiSpec& spec);
void paintRamen(Canvas& k, const LofiSpec& spec);
void paintSakura(Canvas& k, const LofiSpec& spec);
void paintCrossing(Canvas& k, const LofiSpec& spec);
void paintSnowStreet(Canvas& k, const LofiSpec& spec);
void paintStudy(Canvas& k, const LofiSpec& spec);
void paintLibrary(Canvas& k, const LofiSpec& spec);
void paintAurora(Canvas& k, const LofiSpec& spec);
void paintGreenhouse(Canvas& k, const LofiSpec& spec);
void paintVeranda(Canvas& k, const LofiSpec& spec);
void paintLighthouse(Canvas& k, const LofiSpec& spec);
void paintBus(Canvas& k, const LofiSpec& spec);
void paintStore(Canvas& k, const LofiSpec& spec);
void paintDiner(Canvas& k, const LofiSpec& spec);
void paintStation(Canvas& k, const LofiSpec& spec);
void paintRecords(Canvas& k, const LofiSpec& spec);
void paintMarket(Canvas& k, const LofiSpec& spec);
void paintKitchen(Canvas& k, const LofiSpec& spec);

} // namespace sceneart
