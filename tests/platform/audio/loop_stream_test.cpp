// Loops read from their files through a small ring: the same samples as the loop held
// whole, across the seam; silence, not garbage, when the ring runs dry or the file goes;
// and only the ring's memory, however long the loop.
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/LoopStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

const QString kSounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds");
const QString kSine = QStringLiteral(VELMORA_FIXTURES "/sine-480hz-48k.m4a");
constexpr auto kInt16 = AudioPCMBuffer::Storage::int16;
constexpr auto kFloat = AudioPCMBuffer::Storage::float32;

// A 16-bit PCM WAV file of noise over a slow sine, different on each channel, so that a
// frame out of place shows.
void writeWav(const QString& path, int rate, int channels, int64_t frames)
{
    std::vector<int16_t> samples(size_t(frames) * size_t(channels));
    uint32_t seed = 12345;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = double(int32_t(seed >> 8) - (1 << 23)) / double(1 << 23);
            const double x = 0.4 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * double(i) / rate) + 0.2 * noise;
            samples[size_t(i) * size_t(channels) + size_t(c)] = int16_t(std::lrint(x * 32767));
        }
    const auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = uint32_t(samples.size() * 2);
    std::string h = "RIFF";
    u32(h, 36 + data);
    h += "WAVEfmt ";
    u32(h, 16);
    u16(h, 1);
    u16(h, uint16_t(channels));
    u32(h, uint32_t(rate));
    u32(h, uint32_t(rate * channels * 2));
    u16(h, uint16_t(channels * 2));
    u16(h, 16);
    h += "data";
    u32(h, data);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(h.data(), qint64(h.size()));
    f.write(reinterpret_cast<const char*>(samples.data()), qint64(data));
}

// An engine on a null device with one player, pulled by hand.
struct Rig {
    explicit Rig(const AudioFormat& format)
    {
        auto d = std::make_unique<NullAudioDevice>();
        device = d.get();
        engine = std::make_unique<AudioEngine>(format, std::move(d));
        player = std::make_shared<AudioPlayerNode>();
        engine->attach(player);
        engine->connect(player, engine->mainMixer());
    }
    // Two passes queued, and each that ends queued again, as the program's players loop.
    template <class Source>
    void loop(const Source& source)
    {
        for (int k = 0; k < 2; ++k)
            queue(source);
        player->play();
        ASSERT_TRUE(engine->start());
    }
    template <class Source>
    void queue(const Source& source)
    {
        auto again = [this, source] { queue(source); };
        if constexpr (std::is_same_v<Source, std::shared_ptr<LoopStream>>)
            player->scheduleStream(source, again);
        else
            player->scheduleBuffer(source, again);
    }
    // `frames` of the left and right output, appended.
    void pull(int frames, std::vector<float>& left, std::vector<float>& right)
    {
        const auto out = device->pull(frames);
        const size_t channels = size_t(device->stream().channels);
        for (size_t i = 0; i < size_t(frames); ++i) {
            left.push_back(out[i * channels]);
            right.push_back(out[i * channels + channels - 1]);
        }
        engine->poll();
    }
    NullAudioDevice* device = nullptr;
    std::unique_ptr<AudioEngine> engine;
    std::shared_ptr<AudioPlayerNode> player;
};

// What the whole loop plays: `frames` of its passes back to back.
struct Whole {
    std::vector<float> left, right;
};
Whole playWhole(const QString& path, const AudioFormat& format, AudioPCMBuffer::Storage storage, int64_t frames)
{
    QString error;
    auto whole = AudioFile::readLoop(path, format, &error, storage);
    EXPECT_TRUE(whole) << error.toStdString();
    Whole out;
    if (!whole)
        return out;
    Rig rig(format);
    rig.loop(whole);
    for (int64_t done = 0; done < frames; done += 512)
        rig.pull(int(std::min<int64_t>(512, frames - done)), out.left, out.right);
    return out;
}

// The first frame where two sequences differ by more than `tolerance`, or -1.
int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b, float tolerance = 0)
{
    if (a.size() != b.size())
        return int64_t(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= tolerance))
            return int64_t(i);
    return -1;
}

LoopFile::Limits streamedFrom(double headSeconds) { return {headSeconds, 0.0}; }

} // namespace

// Played through a player, pass after pass, the streamed loop gives the samples of the
// loop held whole, bit for bit, across at least one seam: with and without a rate
// conversion, stereo and mono files, 16-bit and float storage, loops shorter than the
// ring, about as long and much longer, and one held whole.
TEST(LoopStream, PlaysExactlyTheWholeLoopAcrossTheSeam)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString path;
        AudioFormat format;
        AudioPCMBuffer::Storage storage;
        LoopFile::Limits limits;
        double ringSeconds;
        bool whole; // held whole: no ring
    };
    const QString shortLoop = dir.filePath(QStringLiteral("short.wav"));
    const QString ringLoop = dir.filePath(QStringLiteral("ring.wav"));
    const QString longLoop = dir.filePath(QStringLiteral("long.wav"));
    const QString monoLoop = dir.filePath(QStringLiteral("mono.wav"));
    writeWav(shortLoop, 48000, 2, 30011);   // 0.63 s
    writeWav(ringLoop, 48000, 2, 130003);   // 2.7 s
    writeWav(longLoop, 44100, 2, 400009);   // 9.1 s
    writeWav(monoLoop, 48000, 1, 250007);   // 5.2 s
    const std::vector<Case> cases = {
        {"0.6 s, held whole", shortLoop, {48000, 2}, kInt16, {}, 3.0, true},
        {"0.6 s, shorter than the head", shortLoop, {48000, 2}, kInt16, streamedFrom(1.0), 3.0, true},
        {"2.7 s, shorter than the ring", ringLoop, {48000, 2}, kInt16, streamedFrom(0.5), 3.0, false},
        {"2.7 s, ring of 0.1 s", ringLoop, {48000, 2}, kFloat, streamedFrom(0.5), 0.1, false},
        {"2.7 s to 44.1 kHz", ringLoop, {44100, 2}, kFloat, streamedFrom(1.0), 3.0, false},
        {"9.1 s at 44.1 kHz to 48 kHz", longLoop, {48000, 2}, kInt16, {}, 3.0, false},
        {"mono 5.2 s", monoLoop, {48000, 2}, kFloat, streamedFrom(1.0), 1.0, false},
        {"mono 5.2 s to a mono engine at 44.1 kHz", monoLoop, {44100, 1}, kFloat, streamedFrom(1.0), 1.0, false},
        {"stereo to a mono engine", ringLoop, {48000, 1}, kInt16, streamedFrom(0.5), 1.0, false},
        {"2 s gapless m4a to 44.1 kHz", kSine, {44100, 2}, kFloat, streamedFrom(0.5), 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        auto loop = LoopFile::prepare(c.path, c.format, c.storage, &error, nullptr, c.limits);
        ASSERT_TRUE(loop) << error.toStdString();
        EXPECT_EQ(loop->isWhole(), c.whole);
        const int64_t n = loop->frameLength();
        // Two and a half passes: two seams.
        const int64_t frames = n * 5 / 2;
        const Whole whole = playWhole(c.path, c.format, c.storage, frames);
        ASSERT_EQ(int64_t(whole.left.size()), frames);

        auto stream = LoopStream::open(loop, {c.ringSeconds, false});
        EXPECT_EQ(stream->ringFrames() == 0, c.whole);
        Rig rig(c.format);
        rig.loop(stream);
        std::vector<float> left, right;
        // Buffers of 441 frames that fall across the seams at odd places; the ring is
        // filled before each.
        for (int64_t done = 0; done < frames; done += 441) {
            stream->fill();
            rig.pull(int(std::min<int64_t>(441, frames - done)), left, right);
        }
        EXPECT_EQ(firstDifference(left, whole.left), -1);
        EXPECT_EQ(firstDifference(right, whole.right), -1);
        EXPECT_EQ(stream->underruns(), 0u);
        EXPECT_EQ(rig.player->consumedCopies(), 2u);
    }
}

// A real three-minute ambience loop at the fire's rate, its seam included, with the
// feeder thread filling the ring while the test pulls no faster than it can keep up.
TEST(LoopStream, TheRainLoopStreamedEqualsTheRainLoopHeldWhole)
{
    const QString rain = kSounds + QStringLiteral("/rain.m4a");
    const AudioFormat format{44100, 2};
    QString error;
    auto loop = LoopFile::prepare(rain, format, kFloat, &error);
    ASSERT_TRUE(loop) << error.toStdString();
    ASSERT_FALSE(loop->isWhole());
    const auto whole = AudioFile::readLoop(rain, format, &error);
    ASSERT_TRUE(whole) << error.toStdString();
    const int64_t n = whole->frameLength();
    ASSERT_EQ(loop->frameLength(), n);

    auto stream = LoopStream::open(loop);
    // A whole pass and 2 s of the next, read as the player does.
    std::vector<float> l(1024), r(1024);
    float* out[2] = {l.data(), r.data()};
    int64_t p = 0, read = 0, mismatches = 0;
    const int64_t total = n + 2 * 44100;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (read < total && std::chrono::steady_clock::now() < deadline) {
        const int got = stream->read(out, 2, 0, p, int(std::min<int64_t>({1024, n - p, total - read})));
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the feeder is behind
            continue;
        }
        for (int i = 0; i < got; ++i)
            mismatches += l[size_t(i)] != whole->channel(0)[p + i] || r[size_t(i)] != whole->channel(1)[p + i];
        p = (p + got) % n;
        read += got;
    }
    EXPECT_EQ(read, total);
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(stream->failed());
}

// A refill that comes late: the player plays silence where the ring is dry, exactly zero,
// and goes on with the very next frame of the loop once the ring has it.
TEST(LoopStream, ADryRingGivesSilenceAndTheLoopGoesOnWhereItStopped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loop.wav"));
    writeWav(path, 48000, 2, 200003);
    const AudioFormat format{48000, 2};
    for (auto storage : {kInt16, kFloat}) {
        SCOPED_TRACE(storage == kInt16 ? "16-bit" : "float");
        auto loop = LoopFile::prepare(path, format, storage, nullptr, nullptr, streamedFrom(0.25));
        ASSERT_TRUE(loop);
        const int64_t head = loop->headFrames();
        const Whole whole = playWhole(path, format, storage, 40000);
        auto stream = LoopStream::open(loop, {1.0, false});
        Rig rig(format);
        rig.loop(stream);
        ASSERT_EQ(stream->fill(1000), 1000); // the ring holds 1000 frames after the head
        std::vector<float> left, right;
        rig.pull(int(head) + 3000, left, right);
        // The head and the 1000 frames, then 2000 frames of silence.
        for (int64_t i = 0; i < head + 1000; ++i)
            ASSERT_EQ(left[size_t(i)], whole.left[size_t(i)]) << i;
        for (int64_t i = head + 1000; i < head + 3000; ++i)
            ASSERT_EQ(left[size_t(i)], 0.0f) << i;
        EXPECT_GT(stream->underruns(), 0u);
        // The ring is filled again: the loop resumes at frame head + 1000.
        stream->fill();
        std::vector<float> after, afterRight;
        rig.pull(5000, after, afterRight);
        for (int64_t i = 0; i < 5000; ++i) {
            ASSERT_EQ(after[size_t(i)], whole.left[size_t(head + 1000 + i)]) << i;
            ASSERT_EQ(afterRight[size_t(i)], whole.right[size_t(head + 1000 + i)]) << i;
        }
    }
}

// A player stopped in the middle of the loop and started again plays it from its first
// frame: at once from the held head, then from the file started over, wherever the
// stop fell and whether or not the feeder was quick to start over.
TEST(LoopStream, APlayerStartedAgainPlaysTheLoopFromItsStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loop.wav"));
    writeWav(path, 48000, 2, 150001);
    const AudioFormat format{48000, 2};
    auto loop = LoopFile::prepare(path, format, kInt16, nullptr, nullptr, streamedFrom(0.5));
    ASSERT_TRUE(loop);
    const int64_t head = loop->headFrames();
    const int64_t n = loop->frameLength();
    const Whole whole = playWhole(path, format, kInt16, 2 * n);
    struct Case {
        const char* name;
        int64_t stopAt;      // frames played before the stop
        bool feederLate;     // the ring is not refilled until the player needs it
    };
    const std::vector<Case> cases = {
        {"stopped inside the head", head / 2, false},
        {"stopped in the ring", head + 20000, false},
        {"stopped in the ring, the start-over served late", head + 20000, true},
        {"stopped after a seam", n + head + 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = LoopStream::open(loop, {1.0, false});
        Rig rig(format);
        rig.loop(stream);
        std::vector<float> left, right;
        for (int64_t done = 0; done < c.stopAt; done += 500) {
            stream->fill();
            rig.pull(int(std::min<int64_t>(500, c.stopAt - done)), left, right);
        }
        ASSERT_EQ(firstDifference(left, std::vector<float>(whole.left.begin(), whole.left.begin() + c.stopAt)), -1);
        rig.player->stop();
        rig.loop(stream);
        left.clear();
        right.clear();
        int64_t silent = 0;
        if (c.feederLate) {
            // The head plays from memory; the ring, not started over yet, gives silence.
            rig.pull(int(head) + 700, left, right);
            for (int64_t i = head; i < head + 700; ++i)
                silent += left[size_t(i)] == 0.0f ? 1 : 0;
            EXPECT_EQ(silent, 700);
            left.resize(size_t(head));
            right.resize(size_t(head));
        }
        while (int64_t(left.size()) < head + 40000) {
            stream->fill();
            rig.pull(500, left, right);
        }
        left.resize(size_t(head + 40000));
        EXPECT_EQ(firstDifference(left, std::vector<float>(whole.left.begin(), whole.left.begin() + head + 40000)), -1);
    }
}

// The file goes away or is spoilt while it streams: the stream falls silent and says so
// once, the player goes on rendering silence, nothing hangs.
TEST(LoopStream, AFileThatBecomesUnreadableFallsSilentWithOneLogLine)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> spoil;
    };
    const std::vector<Case> cases = {
        {"deleted", [](const QString& path) { QFile::remove(path); }},
        {"cut short", [](const QString& path) { QFile(path).resize(20000); }},
        {"replaced by something else",
         [](const QString& path) {
             QFile::remove(path);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a sound file");
         }},
    };
    const AudioFormat format{48000, 2};
    for (const Case& c : cases) {
        for (bool feeder : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (feeder ? ", feeder thread" : ", filled by hand"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("loop.wav"));
            writeWav(path, 48000, 2, 96000);
            auto loop = LoopFile::prepare(path, format, kInt16, nullptr, nullptr, streamedFrom(0.25));
            ASSERT_TRUE(loop);
            auto stream = LoopStream::open(loop, {0.5, feeder});
            Rig rig(format);
            rig.loop(stream);
            std::vector<float> left, right;
            testing::internal::CaptureStderr();
            // Half a pass, then the file is spoilt.
            for (int k = 0; k < 96; ++k) {
                if (!feeder)
                    stream->fill();
                rig.pull(500, left, right);
            }
            c.spoil(path);
            if (!feeder) {
                for (int k = 0; k < 576; ++k) { // three passes
                    stream->fill();
                    rig.pull(500, left, right);
                }
            } else {
                // The feeder meets the spoilt file at the latest at the seam.
                for (int k = 0; k < 20000 && !stream->failed(); ++k) {
                    rig.pull(500, left, right);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            rig.pull(48000, left, right);
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(stream->failed());
            // One line, naming the file.
            size_t lines = 0;
            for (size_t at = log.find("sound loop stopped"); at != std::string::npos;
                 at = log.find("sound loop stopped", at + 1))
                ++lines;
            EXPECT_EQ(lines, 1u) << log;
            EXPECT_NE(log.find(path.toStdString()), std::string::npos) << log;
            // Silence at the end, exactly zero.
            for (size_t i = left.size() - 48000; i < left.size(); ++i)
                ASSERT_EQ(left[i], 0.0f) << i;
            EXPECT_TRUE(rig.player->isPlaying()) << "the player waits, silent";
        }
    }
}

// However long the loop, a stream holds its ring and the feeder's few buffers, and the
// loop its head: a three-minute loop costs what a ten-second one does.
TEST(LoopStream, MemoryHeldPerLoopIsTheRingAndTheHead)
{
    QTemporaryDir dir;
    const QString tenSeconds = dir.filePath(QStringLiteral("ten.wav"));
    writeWav(tenSeconds, 48000, 2, 480000);
    struct Case {
        const char* name;
        QString path;
        AudioFormat format;
        AudioPCMBuffer::Storage storage;
    };
    const std::vector<Case> cases = {
        {"10 s, 16-bit", tenSeconds, {48000, 2}, kInt16},
        {"rain, 16-bit at 48 kHz (the lofi scenes)", kSounds + QStringLiteral("/rain.m4a"), {48000, 2}, kInt16},
        {"wind, float at 44.1 kHz (the rooms)", kSounds + QStringLiteral("/wind.m4a"), {44100, 2}, kFloat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        auto loop = LoopFile::prepare(c.path, c.format, c.storage, &error);
        ASSERT_TRUE(loop) << error.toStdString();
        const size_t sample = c.storage == kInt16 ? 2 : 4;
        const size_t perSecond = size_t(c.format.sampleRate) * 2 * sample;
        EXPECT_EQ(loop->headFrames(), int64_t(c.format.sampleRate)); // one second
        EXPECT_LE(loop->heldBytes(), perSecond + 64 * 1024);
        auto stream = LoopStream::open(loop, {3.0, false});
        EXPECT_EQ(stream->ringFrames(), int64_t(3 * c.format.sampleRate));
        // Through more than one pass: the feeder's buffers stay small as well.
        std::vector<float> l(4096), r(4096);
        float* out[2] = {l.data(), r.data()};
        size_t most = 0;
        int64_t p = 0;
        for (int64_t done = 0; done < loop->frameLength() + 100000;) {
            stream->fill();
            most = std::max(most, stream->heldBytes());
            const int got = stream->read(out, 2, 0, p, int(std::min<int64_t>(4096, loop->frameLength() - p)));
            ASSERT_GT(got, 0);
            p = (p + got) % loop->frameLength();
            done += got;
        }
        EXPECT_GE(most, 3 * perSecond);
        EXPECT_LE(most, 3 * perSecond + 256 * 1024);
        // Against the loop held whole: a few percent for the three-minute ones.
        const size_t wholeBytes = size_t(loop->frameLength()) * 2 * sample;
        if (loop->frameLength() > 100 * int64_t(c.format.sampleRate)) {
            EXPECT_LT(loop->heldBytes() + most, wholeBytes / 20);
        }
        EXPECT_FALSE(stream->failed());
    }
}
