#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Sound files read whole into memory or piece by piece (FFmpeg: libavformat, libavcodec,
// libswresample).
namespace AudioFile {

// Reads a file from its start, a few decoded frames at a time, at its own rate as float
// samples, one or two channels (more are mixed down). decode() is this reader run to the
// end, so a file read piece by piece gives exactly the samples it gives.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False with a message when the file is missing, unreadable or holds no audio.
    bool open(const QString& path, QString* error = nullptr);
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // The length the file records for its audio (0 when it records none); see trimmedLength().
    int64_t expectedFrames() const { return expectedFrames_; }
    // Appends the next decoded frames to `out` (one vector per channel) and returns how many;
    // 0 at the end of the file, -1 with a message on an error (the reader is closed then).
    int read(std::vector<std::vector<float>>& out, QString* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
    QString path_;
    int rate_ = 0;
    int channels_ = 0;
    int64_t expectedFrames_ = 0;
};

// The encoder's padding at the end is cut when the decoded frames exceed the recorded
// length by no more than this.
constexpr int64_t kPaddingLimit = 8192;
// The frames of a file that decoded to `decoded` frames and records `expected`.
int64_t trimmedLength(int64_t decoded, int64_t expected);

// Decodes a file at its own rate into float samples, one or two channels (more are mixed
// down). Gapless: the encoder delay and padding that the file records (an MP4 edit list or
// an iTunSMPB tag) are left out, so a loop's copies join without a gap.
// Nothing, with a message, when the file is missing, unreadable or holds no audio.
// With `cancel`, a read that sees it set stops early and gives nothing ("cancelled").
std::shared_ptr<AudioPCMBuffer> decode(const QString& path, QString* error = nullptr,
                                       const std::atomic<bool>* cancel = nullptr);

// The frames a loop of `frames` has at another rate (the length in seconds is kept, to the
// nearest frame).
int64_t convertedLength(int64_t frames, int inRate, int outRate);
// The frames from each end of a loop that convert() puts before and after it when it
// changes its rate (0 when the rate stays or the loop is shorter than that).
int64_t loopContext(int inRate, int outRate, int64_t frames);

// The rate conversion convert() runs, fed piece by piece: the same input in other pieces
// gives the same output.
class RateConverter {
public:
    RateConverter();
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    bool open(int channels, int inRate, int outRate, QString* error = nullptr);
    // Appends the frames converted so far to `out`; null input with 0 frames flushes.
    bool push(const float* const* in, int frames, std::vector<std::vector<float>>& out, QString* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
    int channels_ = 0;
};

// Converts a float buffer to another rate and channel count. With `loop` the buffer is treated as one
// pass of a loop: the conversion wraps around, so the seam stays as continuous as the
// rest. The length in seconds is kept (to the nearest frame).
std::shared_ptr<AudioPCMBuffer> convert(const AudioPCMBuffer& input, const AudioFormat& format, bool loop,
                                        QString* error = nullptr, const std::atomic<bool>* cancel = nullptr);

// A loop file decoded and converted once to the engine's format, held as floats or, for
// long loops, as 16-bit samples (half the memory).
std::shared_ptr<const AudioPCMBuffer> readLoop(const QString& path, const AudioFormat& format,
                                               QString* error = nullptr,
                                               AudioPCMBuffer::Storage storage = AudioPCMBuffer::Storage::float32,
                                               const std::atomic<bool>* cancel = nullptr);

} // namespace AudioFile
