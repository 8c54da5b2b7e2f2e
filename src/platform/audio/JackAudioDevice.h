#pragma once

#include "platform/audio/AudioDevice.h"

#include <memory>

// An output on a running JACK server, spoken to directly rather than through RtAudio: a
// stopped stream leaves the server's graph (no wakeups at all) and, started again, puts
// back the connections its ports had, the ones the user made included.
std::unique_ptr<AudioDevice> makeJackAudioDevice();
