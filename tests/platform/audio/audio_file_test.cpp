#include "platform/audio/AudioFile.h"
#include "platform/audio/LoopLoad.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(VELMORA_FIXTURES);
const QString kSounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds");
// A 2-second stereo loop at 48 kHz holding exactly 960 cycles of 480 Hz at amplitude 0.5.
const QString kSine = kFixtures + QStringLiteral("/sine-480hz-48k.m4a");

// Frequency from rising zero crossings of one channel.
double frequency(const float* x, int64_t n, double rate)
{
    int64_t first = -1, last = -1, count = 0;
    for (int64_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // Interpolate the crossing for sub-sample precision.
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0)
                first = int64_t(at * 1000);
            last = int64_t(at * 1000);
            ++count;
        }
    }
    return count > 1 ? double(count - 1) * rate * 1000 / double(last - first) : 0;
}

} // namespace

TEST(AudioFile, DecodesGaplessRecordingExactlyTheEncodedFrames)
{
    QString error;
    auto buffer = AudioFile::decode(kSine, &error);
    ASSERT_TRUE(buffer) << error.toStdString();
    EXPECT_EQ(buffer->format().sampleRate, 48000);
    EXPECT_EQ(buffer->format().channels, 2);
    // The encoder's delay and padding are gone: 2 s exactly, starting at the sine's start.
    EXPECT_EQ(buffer->frameLength(), 96000);
    EXPECT_NEAR(buffer->channel(0)[0], 0.0f, 0.02f);
    EXPECT_NEAR(buffer->channel(0)[25], 0.5f * std::sin(2 * M_PI * 480 * 25 / 48000), 0.02f);
    EXPECT_NEAR(frequency(buffer->channel(0), buffer->frameLength(), 48000), 480, 0.01);
}

TEST(AudioFile, MissingOrBrokenFilesGiveAMessage)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.m4a"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a sound file at all");
    f.close();
    for (const QString& path : {dir.filePath(QStringLiteral("none.m4a")), junk, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(AudioFile::decode(path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AudioFile, LoopConvertedTo44100KeepsItsLengthPitchAndSeam)
{
    QString error;
    auto loop = AudioFile::readLoop(kSine, AudioFormat{44100, 2}, &error);
    ASSERT_TRUE(loop) << error.toStdString();
    EXPECT_EQ(loop->format().sampleRate, 44100);
    EXPECT_EQ(loop->frameLength(), 88200); // still 2.000 s
    // Three passes back to back, as the player plays them.
    const int64_t n = loop->frameLength();
    std::vector<float> passes;
    for (int k = 0; k < 3; ++k)
        passes.insert(passes.end(), loop->channel(0), loop->channel(0) + n);
    EXPECT_NEAR(frequency(passes.data(), int64_t(passes.size()), 44100), 480, 0.01);
    // A 480 Hz sine at 0.5 never moves more than 0.5 * 2 pi * 480 / 44100 per frame;
    // the codec's noise adds a little. A gap or a jump at the seam would be far more.
    const float limit = float(0.5 * 2 * M_PI * 480 / 44100) * 1.15f;
    float worstSeam = 0, worstInside = 0;
    for (size_t i = 1; i < passes.size(); ++i) {
        const float step = std::abs(passes[i] - passes[i - 1]);
        if (i % size_t(n) == 0)
            worstSeam = std::max(worstSeam, step);
        else
            worstInside = std::max(worstInside, step);
    }
    EXPECT_LT(worstSeam, limit);
    EXPECT_LE(worstSeam, worstInside);
    EXPECT_LT(worstInside, limit);
}

TEST(AudioFile, ConvertWithoutLoopAndSameRateCopies)
{
    AudioPCMBuffer mono(AudioFormat{44100, 1}, 4);
    for (int i = 0; i < 4; ++i)
        mono.channel(0)[i] = float(i);
    auto stereo = AudioFile::convert(mono, AudioFormat{44100, 2}, false);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frameLength(), 4);
    EXPECT_FLOAT_EQ(stereo->channel(1)[3], 3.0f);
}

// The committed ambience loops: the names the rooms and the lofi scenes use, 48 kHz
// stereo, three to four minutes, at a sensible level, and seamless.
TEST(AmbienceLoops, AreThereDecodeAndJoinWithoutAStep)
{
    for (const char* name : {"rain", "wind", "birds", "crickets", "lake", "waves"}) {
        SCOPED_TRACE(name);
        QString error;
        auto loop = AudioFile::decode(kSounds + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".m4a"), &error);
        ASSERT_TRUE(loop) << error.toStdString();
        EXPECT_EQ(loop->format().sampleRate, 48000);
        EXPECT_EQ(loop->format().channels, 2);
        EXPECT_GE(loop->duration(), 180.0);
        EXPECT_LE(loop->duration(), 240.0);
        const int64_t n = loop->frameLength();
        for (int c = 0; c < 2; ++c) {
            const float* x = loop->channel(c);
            double energy = 0;
            float peak = 0;
            std::vector<float> steps;
            steps.reserve(size_t(n));
            for (int64_t i = 0; i < n; ++i) {
                energy += double(x[i]) * x[i];
                peak = std::max(peak, std::abs(x[i]));
                if (i)
                    steps.push_back(std::abs(x[i] - x[i - 1]));
            }
            const double rmsDb = 10 * std::log10(energy / double(n));
            EXPECT_GT(rmsDb, -36);
            EXPECT_LT(rmsDb, -18);
            EXPECT_LT(peak, 0.75f); // below about -2.5 dBFS
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
            const float p999 = steps[steps.size() * 999 / 1000];
            EXPECT_LT(std::abs(x[0] - x[n - 1]), p999) << "channel " << c;
        }
    }
}

TEST(LoopLoad, ReadsOnAWorkerAndReportsFailures)
{
    auto good = LoopLoad::start(kSine, AudioFormat{44100, 2});
    auto bad = LoopLoad::start(kFixtures + QStringLiteral("/no-such-loop.m4a"), AudioFormat{44100, 2});
    good->wait();
    bad->wait();
    ASSERT_TRUE(good->result());
    EXPECT_EQ(good->result()->frameLength(), 88200);
    EXPECT_FALSE(bad->result());
    EXPECT_FALSE(bad->error().isEmpty());
}

TEST(LoopLoad, ACancelledReadStopsEarlyAndGivesNothing)
{
    // A three-minute loop takes seconds to read; the program's exit waits for the worker.
    auto load = LoopLoad::start(kSounds + QStringLiteral("/rain.m4a"), AudioFormat{48000, 2},
                                AudioPCMBuffer::Storage::int16);
    load->cancel();
    load->wait();
    EXPECT_FALSE(load->result());
    EXPECT_TRUE(load->error().contains(QStringLiteral("cancelled"))) << load->error().toStdString();
}

// Loops streamed as 16-bit samples are converted four at a time; every sample must come out
// as the one-at-a-time conversion gives it (the streamed loop equals the loop held whole).
TEST(AudioPCMBuffer, BlockConversionTo16BitsEqualsTheSampleBySampleOne)
{
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 1.0000001f, -1.0000001f, 7.5f, -300.0f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 1e-40f, -1e-40f,
                                 0.5f / 32767.0f, 1.5f / 32767.0f, 2.5f / 32767.0f, -2.5f / 32767.0f,
                                 32766.5f / 32767.0f, -32766.5f / 32767.0f};
    for (int k = -40000; k <= 40000; k += 7) // every rounding step across the range, ties too
        values.push_back(float(k) * 0.5f / 32767.0f);
    // Every length and offset, so that each value lands in the four-wide part and in the tail.
    for (size_t offset = 0; offset < 4; ++offset) {
        const size_t n = values.size() - offset;
        std::vector<int16_t> block(n, 99);
        AudioPCMBuffer::toSamples16(values.data() + offset, block.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(block[i], AudioPCMBuffer::sample16(values[offset + i]))
                << "value " << values[offset + i] << " at " << i << ", offset " << offset;
    }
    EXPECT_EQ(AudioPCMBuffer::sample16(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(AudioPCMBuffer::sample16(2.5f / 32767.0f), 2) << "ties go to even";
    EXPECT_EQ(AudioPCMBuffer::sample16(-7.5f), -32767);
}
