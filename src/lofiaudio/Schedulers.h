#pragma once

#include "lofiaudio/SynthLayer.h"

#include <functional>
#include <span>

// The event schedulers the recipes install: each is called after every generated block
// with its layer and the block's frame count, steps its own timer and plays voices into
// the layer at exact frames, drawing from the layer's generator. Flag-driven ones keep
// their timers running while their flag is down and play nothing then.
namespace schedulers {

using BedScheduler = std::function<void(Bed&, int)>;

BedScheduler city(bool wet);
BedScheduler tube();
BedScheduler neon();
BedScheduler vending();
BedScheduler radiator();
BedScheduler clock();
BedScheduler washer();
BedScheduler simmer();
BedScheduler drips();
BedScheduler rails();
BedScheduler farTrain();
BedScheduler crossingBell();
BedScheduler owl();
BedScheduler chimes();
BedScheduler bells();
BedScheduler sleigh();
BedScheduler musicBox();
BedScheduler vinyl();

std::function<void(CicadaBed&, int)> cicadas();
std::function<float()> cicadaDrone();

// The tables the bells and the music box play from.
struct Note {
    float f;    // Hz
    int eighths; // length
};
std::span<const Partial> chimePartials();
std::span<const Partial> crossingBellPartials();
std::span<const Partial> bellPartials();
std::span<const Partial> sleighPartials();
std::span<const Partial> musicBoxPartials();
std::span<const float> chimeNotes();
std::span<const float> bellNotes();
std::span<const Note> melody();
// (root, fifth) per bar of six eighths.
std::span<const std::pair<float, float>> bass();

// Seconds from the start of a music-box performance to eighth e (0 to 144).
float musicBoxTime(int eighth);

} // namespace schedulers
