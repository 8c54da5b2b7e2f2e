/*
 * Plays a loop from a decoded head held in memory, with a ring buffer supplying what follows it.
 * LoopFile::prepare() measures the file, saves the context that resampling needs and decodes the
 * head through LoopPass. LoopStream then runs LoopPass again and again on a feeder thread, leaves
 * the head out of each pass and writes the rest to the ring, from which read() copies on the
 * render thread. The two sides meet only in atomics: positions that count up and are reduced
 * modulo the capacity on access, and a request and epoch pair by which the reader has the file
 * started over.
 */
#include "platform/audio/LoopStream.h"

#include "platform/Log.h"
#include "platform/audio/AudioFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>

namespace {

bool failWith(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The loop's channel `c` at the engine's channel count, from the file's channels, as
// AudioFile::convert maps them.
float mapped(const std::vector<std::vector<float>>& in, int inChannels, int outChannels, int c, size_t i)
{
    if (outChannels == 1 && inChannels == 2)
        return 0.5f * (in[0][i] + in[1][i]);
    // An output channel past the file's last one repeats that last one, so a mono file fills both
    // sides of a stereo engine.
    return in[size_t(std::min(c, inChannels - 1))][i];
}

int16_t toSample16(float x) { return AudioPCMBuffer::sample16(x); }

// Counts capacity rather than size, since a cleared vector keeps its allocation.
template <class T>
size_t bytesOf(const std::vector<std::vector<T>>& v)
{
    size_t n = 0;
    for (const auto& c : v)
        n += c.capacity() * sizeof(T);
    return n;
}

} // namespace

// One pass of a loop file at the engine's format, produced from the file's start a few
// frames at a time: the same samples AudioFile::readLoop gives, in order.
class LoopPass {
public:
    // The loop is held by reference and must outlive the pass; LoopStream sees to that with its
    // own shared pointer.
    explicit LoopPass(const LoopFile& loop) : loop_(loop) {}

    // Puts the pass at the file's first frame, and may be called again once a pass is complete.
    // When the rates differ, the loop's own ending goes into the converter first, so the opening
    // frames are filtered as if the loop had just come round.
    bool begin(QString* error)
    {
        produced_ = 0;
        read_ = 0;
        dropped_ = 0;
        inputDone_ = false;
        flushed_ = false;
        converted_.assign(size_t(loop_.inChannels_), {});
        takenAt_ = 0;
        if (!reader_.open(loop_.path_, error))
            return false;
        // The frame counts and the saved context were measured at this rate and channel count, so
        // they would not fit a file that now has others.
        if (reader_.rate() != loop_.inRate_ || reader_.channels() != loop_.inChannels_)
            return failWith(error, QStringLiteral("%1: the file has changed").arg(loop_.path_));
        outRate_ = int(std::lround(loop_.format_.sampleRate));
        resampling_ = outRate_ != loop_.inRate_;
        if (resampling_) {
            if (!rate_.open(loop_.inChannels_, loop_.inRate_, outRate_, error))
                return false;
            if (!push(loop_.before_, error))
                return false;
        }
        return true;
    }

    // Appends the next frames of the pass to `out` (the engine's channels); 0 once the
    // pass is complete, -1 with a message when the file cannot be read.
    int64_t next(std::vector<std::vector<float>>& out, QString* error)
    {
        const int outChannels = loop_.format_.channels;
        if (out.size() != size_t(outChannels))
            out.resize(size_t(outChannels));
        // Each round tries the same things in order: hand out converted frames, read more input,
        // flush the converter, pad with silence. The steps that feed the converter go round again
        // rather than return, because a block of input need not yield output at once.
        while (produced_ < loop_.frames_) {
            const int64_t ready = int64_t(converted_[0].size() - takenAt_);
            if (ready > 0) {
                // The conversion's first frames belong to the context before the loop.
                const int64_t skip = resampling_ ? loop_.before_[0].size() * outRate_ / loop_.inRate_ : 0;
                // For example, 441 context frames at 44100 Hz become 441 * 48000 / 44100 = 480 at
                // 48000 Hz. If the converter first yields 300 frames, all of them are dropped, and
                // 180 more from what comes next.
                const int64_t drop = std::min(ready, skip - dropped_);
                if (drop > 0) {
                    dropped_ += drop;
                    takenAt_ += size_t(drop);
                    continue;
                }
                // The cap at the pass's length cuts off what the converter makes from the trailing
                // context.
                const int64_t count = std::min(ready, loop_.frames_ - produced_);
                for (int c = 0; c < outChannels; ++c) {
                    auto& to = out[size_t(c)];
                    const size_t start = to.size();
                    to.resize(start + size_t(count));
                    if (outChannels == 1 && loop_.inChannels_ == 2) {
                        for (int64_t i = 0; i < count; ++i)
                            to[start + size_t(i)] = mapped(converted_, 2, 1, 0, takenAt_ + size_t(i));
                    } else {
                        const auto& from = converted_[size_t(std::min(c, loop_.inChannels_ - 1))];
                        std::copy_n(from.begin() + std::ptrdiff_t(takenAt_), count, to.begin() + std::ptrdiff_t(start));
                    }
                }
                takenAt_ += size_t(count);
                produced_ += count;
                compact();
                return count;
            }
            if (!inputDone_) {
                for (auto& c : input_)
                    c.clear();
                const int got = reader_.read(input_, error);
                if (got < 0)
                    return -1;
                if (got == 0) {
                    // prepare() counted inFrames_ in this file, so an earlier end is an error and
                    // not the end of a pass.
                    if (read_ < loop_.inFrames_) {
                        failWith(error, QStringLiteral("%1: the file ends early").arg(loop_.path_));
                        return -1;
                    }
                    inputDone_ = true;
                    continue;
                }
                // The encoder's padding after the loop's last frame is left out.
                const int64_t keep = std::min<int64_t>(got, loop_.inFrames_ - read_);
                // With inFrames_ at 1000, 900 frames read and 200 just decoded, 100 are kept and
                // the input is done.
                read_ += keep;
                if (read_ >= loop_.inFrames_)
                    inputDone_ = true;
                for (auto& c : input_)
                    c.resize(size_t(keep));
                if (resampling_) {
                    if (!push(input_, error))
                        return -1;
                } else {
                    for (int c = 0; c < loop_.inChannels_; ++c)
                        converted_[size_t(c)].insert(converted_[size_t(c)].end(), input_[size_t(c)].begin(),
                                                     input_[size_t(c)].end());
                }
                continue;
            }
            if (resampling_ && !flushed_) {
                // The loop's beginning follows its last frame as trailing context, and the push
                // without input then draws out what the converter still holds. Flushing first
                // would end the conversion without that context. flushed_ keeps this to once per
                // pass.
                if (!push(loop_.after_, error) || !rate_.push(nullptr, 0, converted_, error))
                    return -1;
                flushed_ = true;
                continue;
            }
            // The conversion gave fewer frames than the pass holds: the rest is silence,
            // as in a loop converted whole.
            const int64_t count = loop_.frames_ - produced_;
            for (auto& c : out)
                c.resize(c.size() + size_t(count), 0.0f);
            produced_ += count;
            return count;
        }
        return 0;
    }

    size_t heldBytes() const { return bytesOf(converted_) + bytesOf(input_); }

private:
    bool push(const std::vector<std::vector<float>>& in, QString* error)
    {
        // An empty block is skipped here, so the converter gets a push of zero frames only from
        // the flush in next().
        if (in.empty() || in[0].empty())
            return true;
        const float* planes[kMaxAudioChannels] = {};
        for (int c = 0; c < loop_.inChannels_; ++c)
            planes[c] = in[size_t(c)].data();
        return rate_.push(planes, int(in[0].size()), converted_, error);
    }

    // Frames already taken are dropped once they are most of the buffer.
    void compact()
    {
        // Waiting until at least half is taken means an erase moves no more frames than it frees.
        // With 10000 taken of 16000, the remaining 6000 move to the front; with 10000 of 30000
        // nothing happens yet.
        if (takenAt_ < 8192 || takenAt_ * 2 < converted_[0].size())
            return;
        for (auto& c : converted_)
            c.erase(c.begin(), c.begin() + std::ptrdiff_t(takenAt_));
        takenAt_ = 0;
    }

    const LoopFile& loop_;
    AudioFile::Reader reader_;
    AudioFile::RateConverter rate_;
    std::vector<std::vector<float>> input_;
    std::vector<std::vector<float>> converted_; // the file's channels, at the engine's rate
    size_t takenAt_ = 0;
    int64_t produced_ = 0; // frames of the pass given out
    int64_t read_ = 0;     // input frames taken from the file
    int64_t dropped_ = 0;  // converted frames of the leading context dropped
    int outRate_ = 0;
    bool resampling_ = false;
    bool inputDone_ = false;
    bool flushed_ = false;
};

// Reads the file through once for its length and both ends, then again from the start as far as
// the head needs. Gives null on failure, and also when `cancel` is raised, which is looked at
// before each piece is decoded; `cancel` itself may be null.
std::shared_ptr<const LoopFile> LoopFile::prepare(const QString& path, const AudioFormat& format,
                                                  AudioPCMBuffer::Storage storage, QString* error,
                                                  const std::atomic<bool>* cancel, Limits limits)
{
    const int outRate = int(std::lround(format.sampleRate));
    if (outRate <= 0 || format.channels < 1 || format.channels > kMaxAudioChannels) {
        failWith(error, QStringLiteral("%1: no usable engine format").arg(path));
        return nullptr;
    }
    AudioFile::Reader reader;
    if (!reader.open(path, error))
        return nullptr;
    const int inRate = reader.rate();
    const int inChannels = reader.channels();

    // One pass through the file for its length and its ends, keeping only those.
    const int64_t context = AudioFile::loopContext(inRate, outRate, std::numeric_limits<int64_t>::max());
    // The tail kept is longer than the context because the context is counted back from the
    // trimmed end of the loop, which can lie before the last frame decoded.
    const int64_t keepLast = context + AudioFile::kPaddingLimit + 1;
    std::vector<std::vector<float>> first(static_cast<size_t>(inChannels)), last(static_cast<size_t>(inChannels)),
        piece;
    int64_t total = 0, lastStart = 0;
    while (true) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            failWith(error, QStringLiteral("%1: cancelled").arg(path));
            return nullptr;
        }
        piece.assign(size_t(inChannels), {});
        const int got = reader.read(piece, error);
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        total += got;
        for (int c = 0; c < inChannels; ++c) {
            auto& f = first[size_t(c)];
            const auto& p = piece[size_t(c)];
            // Tops `first` up to the context and no further: with a context of 441 and 400 frames
            // held, a piece of 1152 gives 41.
            const size_t take = std::min<size_t>(p.size(), size_t(context) - std::min(size_t(context), f.size()));
            f.insert(f.end(), p.begin(), p.begin() + std::ptrdiff_t(take));
            last[size_t(c)].insert(last[size_t(c)].end(), p.begin(), p.end());
        }
        // Cutting at twice the wanted length keeps the erases rare. If keepLast is 10000 and the
        // tail has grown to 21000, the oldest 11000 go and lastStart rises by 11000, so it stays
        // the file position of the tail's first frame.
        if (int64_t(last[0].size()) > 2 * keepLast) {
            const int64_t cut = int64_t(last[0].size()) - keepLast;
            for (auto& c : last)
                c.erase(c.begin(), c.begin() + std::ptrdiff_t(cut));
            lastStart += cut;
        }
    }
    const int64_t inFrames = AudioFile::trimmedLength(total, reader.expectedFrames());
    if (inFrames <= 0) {
        failWith(error, QStringLiteral("%1: no audio in the file").arg(path));
        return nullptr;
    }

    std::shared_ptr<LoopFile> loop(new LoopFile);
    loop->path_ = path;
    loop->format_ = format;
    loop->storage_ = storage;
    loop->inRate_ = inRate;
    loop->inChannels_ = inChannels;
    loop->inFrames_ = inFrames;
    loop->frames_ = AudioFile::convertedLength(inFrames, inRate, outRate);
    const int64_t pad = AudioFile::loopContext(inRate, outRate, inFrames);
    loop->before_.assign(size_t(inChannels), {});
    loop->after_.assign(size_t(inChannels), {});
    if (pad > 0)
        for (int c = 0; c < inChannels; ++c) {
            // The context is circular: what precedes the loop's start is its end, and what follows
            // its end is its start. With inFrames 100000, pad 441 and lastStart 80000, before_
            // begins at index 19559 of the tail.
            const auto& l = last[size_t(c)];
            const auto from = l.begin() + std::ptrdiff_t(inFrames - pad - lastStart);
            loop->before_[size_t(c)].assign(from, from + std::ptrdiff_t(pad));
            loop->after_[size_t(c)].assign(first[size_t(c)].begin(), first[size_t(c)].begin() + std::ptrdiff_t(pad));
        }

    // The head, made by the very pass the stream runs.
    const auto frames = [&](double seconds) { return std::max<int64_t>(1, std::llround(seconds * outRate)); };
    // A short loop is held whole and needs no ring later. Were wholeSeconds 10 and headSeconds 1
    // at 48000 Hz, a loop of 384000 frames would be kept entire, and one of 2880000 would keep
    // 48000.
    const int64_t headFrames =
        loop->frames_ <= frames(limits.wholeSeconds) ? loop->frames_ : std::min(loop->frames_, frames(limits.headSeconds));
    auto head = std::make_shared<AudioPCMBuffer>(format, headFrames, storage);
    LoopPass pass(*loop);
    if (!pass.begin(error))
        return nullptr;
    std::vector<std::vector<float>> out(size_t(format.channels));
    int64_t done = 0;
    while (done < headFrames) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            failWith(error, QStringLiteral("%1: cancelled").arg(path));
            return nullptr;
        }
        for (auto& c : out)
            c.clear();
        const int64_t got = pass.next(out, error);
        if (got <= 0) {
            if (got == 0)
                failWith(error, QStringLiteral("%1: the file ends early").arg(path));
            return nullptr;
        }
        // The last piece may reach past the head. Its surplus is discarded, as the stream decodes
        // the file from the start again.
        const int64_t take = std::min(got, headFrames - done);
        for (int c = 0; c < format.channels; ++c)
            for (int64_t i = 0; i < take; ++i) {
                const float x = out[size_t(c)][size_t(i)];
                if (storage == AudioPCMBuffer::Storage::int16)
                    head->channel16(c)[done + i] = toSample16(x);
                else
                    head->channel(c)[done + i] = x;
            }
        done += take;
    }
    loop->head_ = std::move(head);
    return loop;
}

size_t LoopFile::heldBytes() const
{
    const size_t sample = storage_ == AudioPCMBuffer::Storage::int16 ? sizeof(int16_t) : sizeof(float);
    // Needs head_, which prepare() sets as its last step before handing the loop out.
    return size_t(head_->frameLength()) * size_t(format_.channels) * sample + bytesOf(before_) + bytesOf(after_);
}

// A loop held whole gets a capacity of 0, and with it no ring, no pass and no thread: read() then
// serves it from the head alone. Otherwise the ring holds ringSeconds of frames but at least 1024,
// so 4 seconds at 48000 Hz make 192000. Without the feeder option the ring gets only what calls to
// fill() put there.
std::shared_ptr<LoopStream> LoopStream::open(std::shared_ptr<const LoopFile> loop, Options options)
{
    if (!loop)
        return nullptr;
    const int64_t capacity =
        loop->isWhole() ? 0 : std::max<int64_t>(1024, std::llround(options.ringSeconds * loop->format().sampleRate));
    std::shared_ptr<LoopStream> stream(new LoopStream(std::move(loop), capacity));
    // The thread gets a plain pointer: a shared one would keep the stream alive from its own
    // thread, and the destructor that stops it would not run. The join there keeps the pointer
    // valid.
    if (capacity > 0 && options.feeder)
        stream->thread_ = std::thread([s = stream.get()] { s->run(); });
    return stream;
}

LoopStream::LoopStream(std::shared_ptr<const LoopFile> loop, int64_t capacity)
    : loop_(std::move(loop)), capacity_(capacity), channels_(loop_->format().channels)
{
    if (capacity_ > 0) {
        if (loop_->storage() == AudioPCMBuffer::Storage::int16)
            ring16_.assign(size_t(channels_), std::vector<int16_t>(size_t(capacity_)));
        else
            ring_.assign(size_t(channels_), std::vector<float>(size_t(capacity_)));
        pass_ = std::make_unique<LoopPass>(*loop_);
    }
    // The ring starts at the frame after the head.
    ringLoopPos_ = loop_->headFrames();
    heldBytes_.store(bytesOf(ring_) + bytesOf(ring16_), std::memory_order_relaxed);
}

LoopStream::~LoopStream()
{
    // Two flags for two places: stopping_ breaks off a fill() in progress, while stop_ ends the
    // wait in run(). Setting stop_ under the mutex keeps the wake-up from falling between the
    // feeder's test of it and its sleep.
    stopping_.store(true, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Tops up the ring until the stream is destroyed. The mutex is released while decoding, so the
// destructor can set stop_ without waiting for a batch to end.
void LoopStream::run()
{
    pthread_setname_np(pthread_self(), "velmora-loop");
    // Refilled a second at a time rather than a little at every look: the decoder's
    // tables stay warm for the whole batch, which costs about half the CPU.
    const int64_t batch = std::max<int64_t>(1, std::min<int64_t>(capacity_ / 3, std::llround(format().sampleRate)));
    const double rate = format().sampleRate;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        lock.unlock();
        const int64_t read = readPos_.load(std::memory_order_acquire);
        const bool restart = requested_.load(std::memory_order_acquire) != served_;
        // With a capacity of 192000 at 48000 Hz the batch is 48000, so a refill is due once no
        // more than 144000 frames lie ahead of the reader. A start-over is due however full the
        // ring is, as its content is then stale.
        const bool due = restart || written_ - std::max(read, freeFrom_) <= capacity_ - batch;
        const bool filled = due && fill() > 0;
        // The ring holds seconds: played in real time, the next batch is due seconds from
        // now. Until then it is looked at four times a second, as a start-over has the head's
        // second to be served; after a refill, again soon (a reader that starts catches up).
        int wait = 50;
        if (!filled) {
            const int64_t ahead = written_ - std::max(readPos_.load(std::memory_order_acquire), freeFrom_);
            // In the same ring, 150000 frames ahead are 6000 above the mark, which gives a wait of
            // 125 ms. A full ring would give 1000 ms and is held to 250.
            const double untilDue = double(ahead - (capacity_ - batch)) / rate;
            wait = int(std::clamp(untilDue * 1000.0, 50.0, 250.0));
        }
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return stop_; });
    }
}

// After this fill() and read() return 0 straight away, so the head falls silent as well. pass_ is
// gone too, so the caller has to return without touching it. This is reached from fill(), which
// keeps the logging off the render thread.
void LoopStream::fail(const QString& why)
{
    pass_.reset();
    failed_.store(true, std::memory_order_release);
    Log::error(QStringLiteral("Velmora: a sound loop stopped: ") + why);
}

// Moves up to `limit` frames from the file to the ring and returns how many it wrote. It stops
// sooner when the ring is full, the file fails or the stream is being destroyed. One thread at a
// time may call it, because written_, freeFrom_, served_ and the staging buffers are its own plain
// state.
int64_t LoopStream::fill(int64_t limit)
{
    if (capacity_ == 0 || failed_.load(std::memory_order_relaxed))
        return 0;
    const int64_t head = loop_->headFrames();
    int64_t added = 0;
    while (added < limit && !stopping_.load(std::memory_order_relaxed)) {
        // A start-over: the frames written so far are stale, and the pass starts again.
        const uint64_t requested = requested_.load(std::memory_order_acquire);
        if (requested != served_) {
            served_ = requested;
            // The whole ring counts as free from here, although readPos_ still shows the old
            // place. Overwriting it is possible because the reader keeps off the ring until epoch_
            // answers its request.
            freeFrom_ = written_;
            for (auto& c : staging_)
                c.clear();
            stagingAt_ = 0;
            skip_ = 0;
            pass_ = std::make_unique<LoopPass>(*loop_);
            passActive_ = false;
            // The start position is stored before the epoch's release store, so a reader that sees
            // the new epoch also sees where its frames begin.
            epochStart_.store(written_, std::memory_order_relaxed);
            epoch_.store(requested, std::memory_order_release);
        }
        const int64_t base = std::max(readPos_.load(std::memory_order_acquire), freeFrom_);
        // With a capacity of 192000, 300000 frames written and the reader at 200000, there is room
        // for 92000.
        const int64_t space = capacity_ - (written_ - base);
        if (space <= 0)
            break;
        if (staging_.empty() || stagingAt_ >= staging_[0].size()) {
            for (auto& c : staging_)
                c.clear();
            stagingAt_ = 0;
            QString why;
            if (!passActive_) {
                if (!pass_->begin(&why)) {
                    fail(why);
                    return added;
                }
                passActive_ = true;
                skip_ = head; // the head is played from memory
            }
            const int64_t got = pass_->next(staging_, &why);
            if (got < 0) {
                fail(why);
                return added;
            }
            // The pass is complete, and the next round begins the file again. The ring therefore
            // runs from the loop's last frame straight on to the first one after the head.
            if (got == 0) {
                passActive_ = false;
                continue;
            }
            // With a head of 48000 and pieces of 1152, 41 pieces are dropped entirely and the 42nd
            // loses 768 frames, leaving 384 to write.
            const int64_t drop = std::min<int64_t>(skip_, got);
            skip_ -= drop;
            stagingAt_ = size_t(drop);
            // The staging and pass buffers can grow with each piece, so the figure is brought up
            // to date here.
            heldBytes_.store(bytesOf(ring_) + bytesOf(ring16_) + bytesOf(staging_) + pass_->heldBytes(),
                             std::memory_order_relaxed);
            continue;
        }
        const int64_t count =
            std::min({space, int64_t(staging_[0].size() - stagingAt_), limit - added});
        writeRing(staging_, stagingAt_, count);
        stagingAt_ += size_t(count);
        written_ += count;
        added += count;
        // Published after the samples are in place: the release store pairs with the reader's
        // acquire load, so it does not copy frames that are still being written.
        writePos_.store(written_, std::memory_order_release);
    }
    return added;
}

// written_ must still be the position of the first new frame, so fill() advances it after this
// call. `count` must fit the free space, or frames not yet read would be overwritten.
void LoopStream::writeRing(const std::vector<std::vector<float>>& from, size_t at, int64_t count)
{
    // In at most two runs: up to the ring's end, then from its start.
    const int64_t pos = written_ % capacity_;
    // In a ring of 1024 with written_ at 2000, the position is 976: of 100 frames, 48 go to the
    // end and 52 to the start.
    const int64_t first = std::min(count, capacity_ - pos);
    for (int c = 0; c < channels_; ++c) {
        const float* src = from[size_t(c)].data() + at;
        if (!ring16_.empty()) {
            int16_t* dst = ring16_[size_t(c)].data();
            AudioPCMBuffer::toSamples16(src, dst + pos, size_t(first));
            AudioPCMBuffer::toSamples16(src + first, dst, size_t(count - first));
        } else {
            float* dst = ring_[size_t(c)].data();
            std::copy(src, src + first, dst + pos);
            std::copy(src + first, src + count, dst);
        }
    }
}

// Copies frames of one pass, beginning at frame `position` of the loop, to `out` from index
// `offset` on, and returns how many it delivered. Fewer than `frames` means that the pass ended,
// the ring ran dry or the stream failed; the remainder of `out` is left untouched. It runs on the
// render thread, so it takes no mutex and allocates nothing.
int LoopStream::read(float* const* out, int channels, int offset, int64_t position, int frames) noexcept
{
    if (failed_.load(std::memory_order_relaxed))
        return 0;
    const AudioPCMBuffer& headBuffer = loop_->head();
    const int64_t head = headBuffer.frameLength();
    const int64_t length = loop_->frameLength();
    // A mono loop uses its one channel as both sides, so the mix to one output, 0.5 * (l + r),
    // gives it back at its own level.
    const int right = channels_ > 1 ? 1 : 0;
    constexpr float scale = 1.0f / 32767.0f;

    // A pass that starts anywhere but where the ring stands (a player stopped and started
    // again) asks the feeder to start the file over; the head plays meanwhile.
    // (One asked for and not reached yet serves a second start as well.)
    if (position == 0 && capacity_ > 0 && ringLoopPos_ != head && !restarting_) {
        // At a first start, or when one full pass follows another, ringLoopPos_ equals the head's
        // length and this is not reached. Raising restarting_ keeps the code below off the ring
        // until the epoch matches, which leaves the feeder free to overwrite it.
        restarting_ = true;
        requested_.store(++asked_, std::memory_order_release);
    }

    int done = 0;
    int64_t p = position;
    while (done < frames && p < length) {
        const int want = frames - done;
        if (p < head) {
            const int n = int(std::min<int64_t>(want, head - p));
            if (headBuffer.storage() == AudioPCMBuffer::Storage::int16) {
                const int16_t* l = headBuffer.channel16(0) + p;
                const int16_t* r = headBuffer.channel16(right) + p;
                if (channels >= 2)
                    for (int i = 0; i < n; ++i) {
                        out[0][offset + done + i] = float(l[i]) * scale;
                        out[1][offset + done + i] = float(r[i]) * scale;
                    }
                else
                    for (int i = 0; i < n; ++i)
                        out[0][offset + done + i] = 0.5f * (float(l[i]) + float(r[i])) * scale;
            } else {
                const float* l = headBuffer.channel(0) + p;
                const float* r = headBuffer.channel(right) + p;
                if (channels >= 2) {
                    std::copy(l, l + n, out[0] + offset + done);
                    std::copy(r, r + n, out[1] + offset + done);
                } else
                    for (int i = 0; i < n; ++i)
                        out[0][offset + done + i] = 0.5f * (l[i] + r[i]);
            }
            p += n;
            done += n;
            continue;
        }
        if (restarting_) {
            // The head has run out before the feeder answered. The call returns what it has so
            // far, and a later one at the position reached tries again.
            if (epoch_.load(std::memory_order_acquire) != asked_) {
                underruns_.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            // Frames before this position belong to the abandoned pass and are jumped over.
            readAt_ = epochStart_.load(std::memory_order_relaxed);
            ringLoopPos_ = head;
            restarting_ = false;
            readPos_.store(readAt_, std::memory_order_release);
        }
        const int64_t available = writePos_.load(std::memory_order_acquire) - readAt_;
        if (available <= 0) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        // The cap at the pass's end matters because the ring goes on with the next pass after its
        // head, and that head has to be played from memory first.
        const int n = int(std::min<int64_t>({int64_t(want), available, length - p}));
        // In at most two runs: up to the ring's end, then from its start.
        const int64_t pos = readAt_ % capacity_;
        // When the block does not cross the ring's end, the second run has a count of 0 and copies
        // nothing.
        const int first = int(std::min<int64_t>(n, capacity_ - pos));
        for (int run = 0; run < 2; ++run) {
            const int64_t from = run == 0 ? pos : 0;
            const int count = run == 0 ? first : n - first;
            const int to = offset + done + (run == 0 ? 0 : first);
            if (!ring16_.empty()) {
                const int16_t* l = ring16_[0].data() + from;
                const int16_t* r = ring16_[size_t(right)].data() + from;
                if (channels >= 2)
                    for (int i = 0; i < count; ++i) {
                        out[0][to + i] = float(l[i]) * scale;
                        out[1][to + i] = float(r[i]) * scale;
                    }
                else
                    for (int i = 0; i < count; ++i)
                        out[0][to + i] = 0.5f * (float(l[i]) + float(r[i])) * scale;
            } else {
                const float* l = ring_[0].data() + from;
                const float* r = ring_[size_t(right)].data() + from;
                if (channels >= 2) {
                    std::copy(l, l + count, out[0] + to);
                    std::copy(r, r + count, out[1] + to);
                } else
                    for (int i = 0; i < count; ++i)
                        out[0][to + i] = 0.5f * (l[i] + r[i]);
            }
        }
        readAt_ += n;
        // Stored after the copying, since the feeder takes everything before this position as free
        // to overwrite.
        readPos_.store(readAt_, std::memory_order_release);
        ringLoopPos_ += n;
        // The ring's next frame is now the one after the head in the following pass, so a start at
        // position 0 finds it in place and asks for no start-over.
        if (ringLoopPos_ >= length)
            ringLoopPos_ = head;
        p += n;
        done += n;
    }
    return done;
}
