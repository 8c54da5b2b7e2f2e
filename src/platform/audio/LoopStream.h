#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Long ambience loops are not held in memory: a three-minute loop would take 37 MB as
// 16-bit samples. Instead a player reads it from its file through a small ring that a
// thread of its own keeps filled a few seconds ahead. The sample sequence is exactly the
// one the whole loop, decoded and converted at once (AudioFile::readLoop), plays: the
// same decoder, the same rate conversion with the same wrap-around context at the seam.

// A loop file made ready to be streamed at an engine's format: its length, its first second
// held decoded (a start sounds at once, while the reader catches up), and the input frames
// from each end that the rate conversion needs at the seam. A loop that fits in what a
// stream holds anyway (head and ring, four seconds) is held whole and never read again.
class LoopFile {
public:
    struct Limits {
        double headSeconds = 1.0;
        // Loops up to this long are held whole.
        double wholeSeconds = 4.0;
    };

    // Reads the file once (on a worker: seconds for a three-minute loop) and keeps only
    // its head. Nothing, with a message, when the file is missing, unreadable or empty,
    // or when `cancel` is set during the read.
    static std::shared_ptr<const LoopFile> prepare(const QString& path, const AudioFormat& format,
                                                   AudioPCMBuffer::Storage storage, QString* error,
                                                   const std::atomic<bool>* cancel, Limits limits);
    static std::shared_ptr<const LoopFile> prepare(const QString& path, const AudioFormat& format,
                                                   AudioPCMBuffer::Storage storage, QString* error = nullptr,
                                                   const std::atomic<bool>* cancel = nullptr)
    {
        return prepare(path, format, storage, error, cancel, Limits{});
    }

    const QString& path() const { return path_; }
    const AudioFormat& format() const { return format_; }
    AudioPCMBuffer::Storage storage() const { return storage_; }
    // Frames of one pass at the engine's rate.
    int64_t frameLength() const { return frames_; }
    // The first frames of the loop (all of them when it is held whole).
    const AudioPCMBuffer& head() const { return *head_; }
    int64_t headFrames() const { return head_->frameLength(); }
    bool isWhole() const { return headFrames() == frames_; }
    // Bytes this object holds (the head and the conversion's context).
    size_t heldBytes() const;

private:
    friend class LoopPass;
    LoopFile() = default;

    QString path_;
    AudioFormat format_;
    AudioPCMBuffer::Storage storage_ = AudioPCMBuffer::Storage::float32;
    int64_t frames_ = 0;
    std::shared_ptr<const AudioPCMBuffer> head_;
    // The file as decoded: its rate, channels and frames (the encoder's padding cut).
    int inRate_ = 0;
    int inChannels_ = 0;
    int64_t inFrames_ = 0;
    // With a rate conversion: the loop's last and first input frames, put before and
    // after each pass so that its seam converts as continuously as the rest.
    std::vector<std::vector<float>> before_;
    std::vector<std::vector<float>> after_;
};

class LoopPass;

// One player's reading of a LoopFile, pass after pass, through a ring. The render thread
// reads it (never waiting, allocating or touching the file); a thread of the stream's own
// decodes ahead into the ring. When the ring runs dry (a refill that came late) the
// reader gets fewer frames than it asked for and plays silence until it has caught up.
// A file that goes missing or becomes unreadable while it streams is logged once and
// the stream falls silent.
class LoopStream {
public:
    struct Options {
        double ringSeconds = 3.0;
        // Without a feeder thread the ring is filled only by fill() (tests drive it by hand).
        bool feeder = true;
    };

    // Main thread. A loop held whole needs no ring and no thread.
    static std::shared_ptr<LoopStream> open(std::shared_ptr<const LoopFile> loop, Options options);
    static std::shared_ptr<LoopStream> open(std::shared_ptr<const LoopFile> loop) { return open(std::move(loop), {}); }
    // Stops the feeder thread (waits for its current step).
    ~LoopStream();
    LoopStream(const LoopStream&) = delete;
    LoopStream& operator=(const LoopStream&) = delete;

    const LoopFile& loop() const { return *loop_; }
    const AudioFormat& format() const { return loop_->format(); }
    int64_t frameLength() const { return loop_->frameLength(); }

    // Render thread, one reader only: writes frames [position, position + frames) of a pass
    // to out[c] + offset (two channels: left and right; one: their mean) and returns how
    // many it wrote, fewer when the ring ran dry or the file failed. A read at position 0
    // that does not follow the end of a pass starts the file over.
    int read(float* const* out, int channels, int offset, int64_t position, int frames) noexcept;

    // The feeder's step: decodes into the ring until it is full, `limit` frames were added
    // or the file failed; returns the frames added. One thread at a time.
    int64_t fill(int64_t limit = std::numeric_limits<int64_t>::max());

    // The file could not be read any more; the stream is silent.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Frames decoded ahead in the ring (any thread; a moment's view).
    int64_t buffered() const
    {
        return std::max<int64_t>(0, writePos_.load(std::memory_order_acquire) - readPos_.load(std::memory_order_acquire));
    }
    // Reads that found the ring dry.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    int64_t ringFrames() const { return capacity_; }
    // Bytes this stream holds for itself: the ring and the feeder's buffers.
    size_t heldBytes() const { return heldBytes_.load(std::memory_order_relaxed); }

private:
    LoopStream(std::shared_ptr<const LoopFile> loop, int64_t capacity);
    void run();
    void writeRing(const std::vector<std::vector<float>>& from, size_t at, int64_t count);
    void fail(const QString& why);

    std::shared_ptr<const LoopFile> loop_;
    const int64_t capacity_; // ring frames; 0 for a loop held whole
    const int channels_;
    std::vector<std::vector<float>> ring_;
    std::vector<std::vector<int16_t>> ring16_;

    // Written by the feeder, read by the render thread.
    std::atomic<int64_t> writePos_{0};
    std::atomic<uint64_t> epoch_{0};       // the last start-over served
    std::atomic<int64_t> epochStart_{0};   // the ring position its frames begin at
    std::atomic<bool> failed_{false};
    // Written by the render thread, read by the feeder.
    std::atomic<int64_t> readPos_{0};
    std::atomic<uint64_t> requested_{0};   // start-overs asked for
    std::atomic<uint64_t> underruns_{0};

    // Render thread.
    int64_t readAt_ = 0;     // ring position of the next frame to read
    int64_t ringLoopPos_ = 0; // its frame within the pass
    uint64_t asked_ = 0;
    bool restarting_ = false;

    // Feeder.
    std::unique_ptr<LoopPass> pass_;
    std::vector<std::vector<float>> staging_;
    size_t stagingAt_ = 0;
    bool passActive_ = false;
    int64_t skip_ = 0;        // head frames still to drop from the current pass
    int64_t written_ = 0;     // ring position of the next frame to write
    int64_t freeFrom_ = 0;    // ring positions before this are free (a start-over's stale frames)
    uint64_t served_ = 0;
    std::atomic<size_t> heldBytes_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> stopping_{false}; // the feeder's step ends early: the stream is going
    std::thread thread_;
};
