#pragma once

#include "lofi/Lofi.h"
#include "lofiaudio/Reverb.h"
#include "lofiaudio/SynthLayer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The synthesised half of the lofi mix: each layer rendered into a dry and a send bus,
// the dry bus copied to both outputs and the shared reverb's wet signal added to them.
// The live callback and the offline renders run the same steps, so a layer sounds the
// same in both. Buses and reverb are made once; mixing never allocates.
class LofiMixer {
public:
    // Frames mixed per pass; the layers' own buffers hold four passes.
    static constexpr int kChunkFrames = 1024;
    static constexpr int kBusFrames = SynthLayer::kBufferFrames;

    LofiMixer();

    // Writes n frames of the mix of the layers that are not finished, in list order, over
    // left and right. With left == right the dry mix goes in once and both wet channels
    // are added into it. Nothing is clamped: the caller decides how the output ends.
    void mix(std::span<SynthLayer* const> layers, float* left, float* right, int n);

private:
    Reverb reverb_;
    std::vector<float> mixBuf_;
    std::vector<float> sendBuf_;
};

// The lofi sound engine. Offline, it renders one synthesised layer without any audio
// device, for developers: into a WAV file, or measured for its loudness.
class LofiAudio {
public:
    static constexpr int kRate = 48000;
    static constexpr int kOfflineBlock = 512;

    // What became of a WAV render (the caller's status is 0 in every case).
    enum class WavResult { written, noSuchLayer, refusedSeconds, writeFailed };

    // Renders the layer `name` (made under the key "test", aimed at its trimmed level) for
    // `seconds`, extended to whole 512-frame blocks, and writes a 16-bit stereo 48 kHz PCM
    // WAV file to `path`. An unknown layer (a recording's name included) prints
    // "no such layer"; a duration that is not finite, is negative or would not fit the
    // file's 32-bit sizes is refused with a message; neither writes anything. A file that
    // cannot be written is reported and left as it was.
    static WavResult wav(std::string_view name, float seconds, const LofiFlags& flags, const QString& path);

    // The left channel's loudness of the layer at gain 1 (no trim), skipping the first
    // 1.5 s of fade-in: RMS and peak in dB relative to full scale; -180 for silence,
    // -120 for both when no recipe knows the name.
    struct Levels {
        float rms;
        float peak;
    };
    static Levels measure(std::string_view name, float seconds, const LofiFlags& flags);

    // The 512-frame blocks an offline render of `seconds` covers: Int(seconds × 48000)
    // frames, rounded up to whole blocks. Nothing for a duration that is not finite, is
    // negative, or whose blocks would overflow a WAV file's 32-bit sizes (why says which).
    static std::optional<int64_t> offlineBlocks(float seconds, QString* why = nullptr);

    // A sample as a 16-bit integer: 32767 from 1 up, else max(x, -1) × 32767 truncated
    // toward zero (so -1 gives -32767); a NaN sample gives 0.
    static int16_t sample16(float x);

    // The 44-byte RIFF header of a 16-bit stereo 48 kHz PCM file with `dataBytes` of samples.
    static std::array<uint8_t, 44> wavHeader(uint32_t dataBytes);
};
