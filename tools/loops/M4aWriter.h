#pragma once

#include "LoopDsp.h"

#include <string>

namespace loops {

// Encodes with FFmpeg's native AAC encoder into an MP4 (".m4a") container. The muxer
// records the encoder delay and the length in the edit list, so decoders that honour it
// get back exactly the frames given. Bit-exact flags keep the file identical from run to
// run (no library version strings).
bool writeM4a(const std::string& path, const Stereo& audio, int bitRate, std::string* error);

} // namespace loops
