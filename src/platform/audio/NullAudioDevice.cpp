/*
 * Stands in for a sound output with no thread or hardware behind it. open() settles the stream's
 * format and start() marks it running, but frames are made only when a caller pulls them, on that
 * caller's own thread.
 */
#include "platform/audio/AudioDevice.h"

#include <algorithm>

bool NullAudioDevice::open(const AudioFormat& wanted, int bufferFrames, Client* client, Stream* opened,
                           QString* error)
{
    // Counted ahead of the failure check, so refused attempts count too; start() counts only its
    // successes.
    ++opens_;
    if (options_.fails) {
        if (error)
            *error = options_.failure;
        return false;
    }
    client_ = client;
    stream_.sampleRate = options_.fixedRate > 0 ? options_.fixedRate : wanted.sampleRate;
    stream_.channels = wanted.channels;
    stream_.bufferFrames = bufferFrames;
    if (opened)
        *opened = stream_;
    return true;
}

bool NullAudioDevice::start(QString* error)
{
    if (!client_) {
        if (error)
            *error = QStringLiteral("the stream is not open");
        return false;
    }
    ++starts_;
    running_ = true;
    return true;
}

void NullAudioDevice::pull(float* interleaved, int frames)
{
    if (!running_ || !client_) {
        // The buffer is filled even then, so the caller never reads stale samples.
        std::fill(interleaved, interleaved + size_t(frames) * size_t(std::max(stream_.channels, 1)), 0.0f);
        return;
    }
    client_->renderOutput(interleaved, stream_.channels, frames);
}

std::vector<float> NullAudioDevice::pull(int frames)
{
    std::vector<float> out(size_t(frames) * size_t(std::max(stream_.channels, 1)));
    pull(out.data(), frames);
    return out;
}
