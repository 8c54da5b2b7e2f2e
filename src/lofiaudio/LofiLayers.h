#pragma once

#include "lofi/Lofi.h"
#include "lofiaudio/SynthLayer.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The sound recipes: a layer name from a scene's sound list becomes a configured layer
// with its schedulers. Also the per-layer level trims and the names played from loop
// recordings instead of being synthesised.
class LofiLayers {
public:
    // A new, independent layer (own timers, seeds and state), or null for a name no recipe
    // knows, a recording's name included. Main thread.
    static std::unique_ptr<SynthLayer> make(std::string_view name, std::string key, const LofiFlags& flags);

    // Level trim in decibels per synthesised layer; absent names get 0.
    static const std::unordered_map<std::string, float>& trim();
    static float trimOf(std::string_view name);
    // Layer name to loop-file name, for the layers played from recordings.
    static const std::unordered_map<std::string, std::string>& files();
    static bool isFile(std::string_view name);

    // The gain a synthesised layer is aimed at for a volume setting v: v² scaled by its trim.
    static float level(std::string_view name, float volume);

    // Voices the busiest recipes need at once (see the schedulers).
    static constexpr int kSleighVoices = 768;
    static constexpr int kMusicBoxVoices = 384;
    static constexpr int kCicadaVoices = 128;
    static constexpr int kBellVoices = 96;

private:
    static std::vector<Bed::Part> wind(bool cold);
    static std::vector<Bed::Part> hum(float f, float buzz);
};
