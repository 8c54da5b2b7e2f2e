#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"
#include "platform/audio/LoopStream.h"

#include <QString>
#include <atomic>
#include <memory>

// One loop file read on a worker thread (Qt's global thread pool): reading a three-minute
// loop takes seconds, far too long for the main thread. The main thread polls isFinished()
// and then takes the result.
class LoopLoad {
public:
    // Decoded and converted whole (offline tools).
    static std::shared_ptr<LoopLoad> start(const QString& path, const AudioFormat& format,
                                           AudioPCMBuffer::Storage storage = AudioPCMBuffer::Storage::float32);
    // Made ready to be streamed (players): see loop().
    static std::shared_ptr<LoopLoad> prepare(const QString& path, const AudioFormat& format,
                                             AudioPCMBuffer::Storage storage = AudioPCMBuffer::Storage::float32);

    const QString& path() const { return path_; }
    bool isFinished() const { return finished_.load(std::memory_order_acquire); }
    // Blocks until the worker is done (tests, shutdown).
    void wait() const;
    // Asks the worker to stop early (its owner is going: the program's exit waits for
    // workers, and a read takes seconds). A cancelled read gives nothing.
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    // Only once finished: the loop, or nothing with a message.
    std::shared_ptr<const AudioPCMBuffer> result() const { return isFinished() ? result_ : nullptr; }
    std::shared_ptr<const LoopFile> loop() const { return isFinished() ? loop_ : nullptr; }
    QString error() const { return isFinished() ? error_ : QString(); }

private:
    explicit LoopLoad(QString path) : path_(std::move(path)) {}
    QString path_;
    std::shared_ptr<const AudioPCMBuffer> result_;
    std::shared_ptr<const LoopFile> loop_;
    QString error_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancel_{false};
};
