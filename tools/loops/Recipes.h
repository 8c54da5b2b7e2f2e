#pragma once

#include "LoopDsp.h"

#include <string>
#include <vector>

namespace loops {

struct Recipe {
    std::string name;
    double seconds;
    double targetRmsDb; // loudness of the finished loop (mean of both channels)
    Stereo (*make)(size_t frames);
};

// rain, wind, birds, crickets, lake: the names the rooms use; waves: the lofi scenes'.
const std::vector<Recipe>& recipes();

// Where the loops' high-pass lies.
inline constexpr double kLowCutHz = 30;

// High-passes, normalises to the recipe's loudness and keeps peaks below -3 dBFS.
void finish(Stereo& s, double targetRmsDb);

} // namespace loops
