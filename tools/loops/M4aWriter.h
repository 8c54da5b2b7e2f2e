#pragma once

#include "LoopDsp.h"

#include <string>

namespace loops {

// Encodes with FFmpeg's native AAC encoder into an MP4 (".m4a") container. The muxer
// records the encoder delay and the length in the edit list, so decoders that honour it
// get back exactly the frames given. Bit-exact flags keep the file identical from run to
// run (no library version strings).
struct AacSettings {
    int bitRate = 160000;
    int cutoffHz = 0;          // 0: the encoder's own choice
    const char* coder = nullptr; // "twoloop", "anmr", "fast"; null: the default
    bool intensityStereo = true;
    bool tns = true;
};
// What the ambience loops are written with: at 160 kbit/s with intensity stereo and
// temporal noise shaping the encoder left one-frame broadband bursts in the quiet loops.
inline constexpr AacSettings kLoopEncoding = {192000, 0, nullptr, false, false};

bool writeM4a(const std::string& path, const Stereo& audio, const AacSettings& settings, std::string* error);

} // namespace loops
