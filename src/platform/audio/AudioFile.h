#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>
#include <atomic>
#include <memory>

// Sound files read whole into memory (FFmpeg: libavformat, libavcodec, libswresample).
namespace AudioFile {

// Decodes a file at its own rate into float samples, one or two channels (more are mixed
// down). Gapless: the encoder delay and padding that the file records (an MP4 edit list or
// an iTunSMPB tag) are left out, so a loop's copies join without a gap.
// Nothing, with a message, when the file is missing, unreadable or holds no audio.
// With `cancel`, a read that sees it set stops early and gives nothing ("cancelled").
std::shared_ptr<AudioPCMBuffer> decode(const QString& path, QString* error = nullptr,
                                       const std::atomic<bool>* cancel = nullptr);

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
