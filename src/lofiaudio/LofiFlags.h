#pragma once

#include <atomic>

// The event flags a scene script raises for its sounds: written whole on the main thread,
// read whole by the sound layers on the audio thread.
class LofiFlags {
public:
    std::atomic<bool> zap{false};     // a neon or vending light is in a flicker burst
    std::atomic<bool> flick{false};   // a fluorescent tube flickers
    std::atomic<bool> crossOn{false}; // the level-crossing bell rings
    std::atomic<bool> fireOn{false};  // a fire burns
};
