#include "SeedHook.h"
#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/LofiLayers.h"
#include "lofiaudio/Reverb.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint32_t u32At(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}

// The offline render written out step by step, independently of LofiMixer: one layer
// into a dry and a send bus, dry copied to both sides, a fresh reverb added.
std::vector<float> referenceLeftRight(std::string_view name, float target, const LofiFlags& flags, int blocks)
{
    auto layer = LofiLayers::make(name, "test", flags);
    layer->target = target;
    Reverb reverb;
    std::vector<float> dry(512), send(512), left(512), right(512), out;
    for (int b = 0; b < blocks; ++b) {
        std::fill(dry.begin(), dry.end(), 0.0f);
        std::fill(send.begin(), send.end(), 0.0f);
        if (!layer->finished)
            layer->render(dry.data(), send.data(), 512);
        left = dry;
        right = dry;
        reverb.run(send.data(), left.data(), right.data(), 512);
        for (int i = 0; i < 512; ++i) {
            out.push_back(left[size_t(i)]);
            out.push_back(right[size_t(i)]);
        }
    }
    return out;
}

const uint8_t kHeaderFor10Seconds[44] = {
    'R', 'I', 'F', 'F', 0x24, 0x50, 0x1d, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x80, 0xbb, 0x00, 0x00, 0x00, 0xee, 0x02, 0x00,
    0x04, 0x00, 0x10, 0x00, 'd', 'a', 't', 'a', 0x00, 0x50, 0x1d, 0x00,
};

} // namespace

TEST(LofiAudioOffline, SampleConversion)
{
    struct Case { float x; int16_t s; };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, 32767},   {1.5f, 32767},    {inf, 32767},    {-1.0f, -32767}, {-3.0f, -32767}, {-inf, -32767},
        {0.0f, 0},       {-0.0f, 0},       {0.5f, 16383},   {-0.5f, -16383}, {0.99999f, 32766},
        {1.0f / 32767.0f, 1}, {-0.99f / 32767.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {-std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(LofiAudio::sample16(c.x), c.s);
    }
}

TEST(LofiAudioOffline, BlocksCoverTheDurationAndFitTheFile)
{
    struct Case { float seconds; std::optional<int64_t> blocks; };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {10, 938},   {60, 5625},  {12, 1125}, {0, 0}, {1.0f / 48000.0f, 1}, {0.00001f, 0},
        {21600, 2025000}, {22369, 2097094},
        {22370, std::nullopt}, {1e30f, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
        {-1, std::nullopt}, {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        QString why;
        EXPECT_EQ(LofiAudio::offlineBlocks(c.seconds, &why), c.blocks);
        EXPECT_EQ(why.isEmpty(), c.blocks.has_value());
        if (c.blocks) {
            EXPECT_LE(36 + 2048 * *c.blocks, int64_t(std::numeric_limits<uint32_t>::max()));
        }
    }
}

TEST(LofiAudioOffline, TenSecondsOfCityHaveTheHeaderAndWholeBlocks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    LofiFlags flags;
    flags.fireOn = true;
    ASSERT_EQ(LofiAudio::wav("city", 10, flags, path), LofiAudio::WavResult::written);
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 44 + 938 * 2048);
    EXPECT_EQ(std::memcmp(bytes.constData(), kHeaderFor10Seconds, 44), 0);
    EXPECT_EQ(u32At(bytes, 40), 938u * 2048u);
    EXPECT_EQ(u32At(bytes, 4), 36u + 938u * 2048u);
    // It sounds, and begins with the fade-in from silence.
    EXPECT_EQ(bytes.mid(44, 4), QByteArray(4, '\0'));
    int loudest = 0;
    for (int i = 44; i < bytes.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8))));
    EXPECT_GT(loudest, 300);
    EXPECT_LT(loudest, 32767);
}

TEST(LofiAudioOffline, TheFileHoldsTheTrimmedLayerThroughTheReverb)
{
    // The crossing bell is trimmed and rings wet from its first block while its flag is up;
    // the file equals the step-by-step render at its trimmed level.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bell.wav"));
    LofiFlags flags;
    flags.crossOn = true;
    FixedSeeds seeds(77);
    ASSERT_EQ(LofiAudio::wav("crossingBell", 3, flags, path), LofiAudio::WavResult::written);
    seeds.restart(77);
    ASSERT_NE(LofiLayers::trimOf("crossingBell"), 0.0f);
    const auto expected =
        referenceLeftRight("crossingBell", std::pow(10.0f, LofiLayers::trimOf("crossingBell") / 20.0f), flags, 282);
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), qsizetype(44 + expected.size() * 2));
    int differing = 0;
    bool leftDiffersFromRight = false;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto s = int16_t(uint16_t(uint8_t(bytes[qsizetype(44 + 2 * i)])) | uint16_t(uint8_t(bytes[qsizetype(45 + 2 * i)])) << 8);
        differing += s != LofiAudio::sample16(expected[i]);
        if (i % 2 == 1 && expected[i] != expected[i - 1])
            leftDiffersFromRight = true;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(leftDiffersFromRight); // the reverb's two channels are spread apart
}

TEST(LofiAudioOffline, TheSameSeedsGiveTheSameBytes)
{
    QTemporaryDir dir;
    LofiFlags flags;
    flags.fireOn = true;
    FixedSeeds seeds(5);
    ASSERT_EQ(LofiAudio::wav("fire", 4, flags, dir.filePath(QStringLiteral("a.wav"))), LofiAudio::WavResult::written);
    seeds.restart(5);
    ASSERT_EQ(LofiAudio::wav("fire", 4, flags, dir.filePath(QStringLiteral("b.wav"))), LofiAudio::WavResult::written);
    seeds.restart(6);
    ASSERT_EQ(LofiAudio::wav("fire", 4, flags, dir.filePath(QStringLiteral("c.wav"))), LofiAudio::WavResult::written);
    const QByteArray a = readAll(dir.filePath(QStringLiteral("a.wav")));
    EXPECT_EQ(a.size(), 44 + 375 * 2048);
    EXPECT_EQ(a, readAll(dir.filePath(QStringLiteral("b.wav"))));
    EXPECT_NE(a, readAll(dir.filePath(QStringLiteral("c.wav"))));
}

TEST(LofiAudioOffline, NoSuchLayerWritesNothing)
{
    QTemporaryDir dir;
    LofiFlags flags;
    for (const char* name : {"rain", "waves", "crickets", "nosuch", "", "City"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("x.wav"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(LofiAudio::wav(name, 10, flags, path), LofiAudio::WavResult::noSuchLayer);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "no such layer\n");
        EXPECT_FALSE(QFile::exists(path));
        const auto levels = LofiAudio::measure(name, 14, flags);
        EXPECT_EQ(levels.rms, -120.0f);
        EXPECT_EQ(levels.peak, -120.0f);
    }
}

TEST(LofiAudioOffline, RefusedSecondsAndFailedWritesLeaveFilesAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.wav"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    LofiFlags flags;
    for (const float seconds : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 1e9f}) {
        SCOPED_TRACE(seconds);
        testing::internal::CaptureStdout();
        EXPECT_EQ(LofiAudio::wav("city", seconds, flags, path), LofiAudio::WavResult::refusedSeconds);
        EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
        EXPECT_EQ(readAll(path), QByteArray("keep me"));
    }
    // A folder that does not exist: reported, nothing written, no crash.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LofiAudio::wav("city", 1, flags, dir.filePath(QStringLiteral("none/out.wav"))), LofiAudio::WavResult::writeFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write"), std::string::npos);
    // Zero seconds is a header with no samples.
    ASSERT_EQ(LofiAudio::wav("city", 0, flags, path), LofiAudio::WavResult::written);
    const QByteArray empty = readAll(path);
    ASSERT_EQ(empty.size(), 44);
    EXPECT_EQ(u32At(empty, 4), 36u);
    EXPECT_EQ(u32At(empty, 40), 0u);
}

TEST(LofiAudioOffline, MeasureSkipsTheFadeInAndUsesGainOne)
{
    LofiFlags flags;
    flags.zap = true;
    flags.flick = true;
    flags.crossOn = true;
    flags.fireOn = true;
    // Shorter than 1.5 s (up to the block starting at 71680): nothing is measured.
    for (const float seconds : {0.0f, 1.0f, 1.5f}) {
        const auto levels = LofiAudio::measure("city", seconds, flags);
        EXPECT_EQ(levels.rms, -180.0f) << seconds;
        EXPECT_EQ(levels.peak, -180.0f) << seconds;
    }
    // Against the step-by-step render at gain 1, left channel, from block start 72192 on.
    FixedSeeds seeds(31);
    const auto levels = LofiAudio::measure("vinyl", 3, flags);
    seeds.restart(31);
    const auto lr = referenceLeftRight("vinyl", 1.0f, flags, 282);
    double sum = 0;
    float peak = 0;
    long count = 0;
    for (size_t f = 141 * 512; f < lr.size() / 2; ++f) {
        const float x = lr[2 * f];
        sum += double(x * x);
        peak = std::max(peak, std::fabs(x));
        ++count;
    }
    EXPECT_FLOAT_EQ(levels.rms, float(20 * std::log10(std::sqrt(sum / double(count)))));
    EXPECT_FLOAT_EQ(levels.peak, 20.0f * std::log10(peak));
    EXPECT_GT(levels.rms, -60.0f);
    EXPECT_LT(levels.peak, 0.0f);
}
