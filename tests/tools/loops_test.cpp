// The ambience loops as committed, and the loop tool's checks that measure them: no
// encoder bursts in the high band, a join like any other step, a level that does not
// come round again within three minutes, and no power below hearing.
#include "LoopCheck.h"
#include "LoopDsp.h"
#include "M4aWriter.h"

#include "platform/audio/AudioFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace loops;

namespace {

const QString kSounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds");

// A quiet tonal texture like the crickets: chirps of a 4.5 kHz tone over a faint hiss,
// periodic in its length.
Stereo chirping(double seconds)
{
    const size_t n = size_t(seconds * kRate);
    Stereo s(n);
    Rng rng(7);
    const Signal hiss = whiteNoise(n, rng);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double phase = std::fmod(t, 0.5);
        // Three 17 ms pulses every half second.
        const double pulse = phase < 0.1 && std::fmod(phase, 0.034) < 0.017 ? std::sin(std::numbers::pi * std::fmod(phase, 0.034) / 0.017) : 0;
        const double tone = std::sin(2 * std::numbers::pi * 4500 * t) + 0.06 * std::sin(2 * std::numbers::pi * 9000 * t);
        s.l[i] = s.r[i] = float(0.05 * pulse * tone + 0.0002 * hiss[i]);
    }
    return s;
}

// Adds a one-block broadband burst (white noise, as an encoder's bad frame sounds) at `at`.
void addBurst(Stereo& s, size_t at, double level)
{
    Rng rng(99);
    for (size_t i = at; i < at + 1024 && i < s.size(); ++i) {
        s.l[i] += float(level * rng.white());
        s.r[i] += float(level * rng.white());
    }
}

} // namespace

TEST(LoopChecks, AHighBandBurstIsFlaggedAndTheSoundsOwnChirpsAreNot)
{
    Stereo clean = chirping(6);
    EXPECT_TRUE(highBandJumps(clean.l.data(), clean.r.data(), int64_t(clean.size()), kRate).empty());

    // A burst at about -49 dBFS, in a gap between chirps and during one.
    Stereo bad = clean;
    const double level = std::pow(10.0, -49.0 / 20) * std::sqrt(3.0);
    addBurst(bad, 1024 * 40, level);  // 0.85 s: between chirps
    addBurst(bad, 1024 * 118, level); // 2.52 s: at a chirp's start
    const auto jumps = highBandJumps(bad.l.data(), bad.r.data(), int64_t(bad.size()), kRate);
    std::vector<int64_t> frames;
    for (const auto& j : jumps)
        frames.push_back(j.frame);
    EXPECT_EQ(frames, (std::vector<int64_t>{40, 118}));
}

TEST(LoopChecks, TheRepeatLagFindsTheLoopsOwnPeriodAndAnInnerRepeat)
{
    // A level envelope of random knots over 200 s repeats only at 200 s; the same 50 s of
    // level four times over repeats at 50 s.
    Rng rng(3);
    const size_t n = size_t(200 * kRate) / 100; // a hundredth of the rate keeps it quick
    const double rate = kRate / 100;
    const Signal level = periodicCurve(n, 40, 0.05, 1.0, rng);
    const Signal quarter = periodicCurve(n / 4, 10, 0.05, 1.0, rng);
    Signal once(n), fourTimes(n);
    for (size_t i = 0; i < n; ++i) {
        const double carrier = (i % 2) ? 1 : -1;
        once[i] = float(level[i] * carrier);
        fourTimes[i] = float(quarter[i % (n / 4)] * carrier);
    }
    // A smooth level matches itself closely a little before the period comes round.
    const double hop = 0.1;
    const double whole = envelopeRepeatSeconds(levelEnvelope(once.data(), once.data(), int64_t(n), rate, hop), hop);
    EXPECT_GT(whole, 197.0);
    EXPECT_LE(whole, 200.0);
    const double inner =
        envelopeRepeatSeconds(levelEnvelope(fourTimes.data(), fourTimes.data(), int64_t(n), rate, hop), hop);
    EXPECT_GT(inner, 47.0);
    EXPECT_LE(inner, 50.0);
}

TEST(LoopChecks, PowerBelowSplitsASpectrumWhereAsked)
{
    // Equal sines at 12 Hz and 1 kHz on the left, the low one alone on the right.
    const size_t n = size_t(8 * kRate);
    Signal l(n), r(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        r[i] = float(0.3 * std::sin(2 * std::numbers::pi * 12 * t));
        l[i] = float(r[i] + 0.3 * std::sin(2 * std::numbers::pi * 1000 * t));
    }
    EXPECT_NEAR(powerBelow(l.data(), r.data(), int64_t(n), kRate, 20), 2.0 / 3, 0.01);
    EXPECT_NEAR(powerBelow(l.data(), l.data(), int64_t(n), kRate, 20), 0.5, 0.01);
    EXPECT_LT(powerBelow(l.data(), l.data(), int64_t(n), kRate, 8), 0.001);
    EXPECT_GT(powerBelow(l.data(), l.data(), int64_t(n), kRate, 1200), 0.999);
}

TEST(LoopChecks, TheEncoderWritesTheSameBytesTwice)
{
    QTemporaryDir dir;
    const Stereo s = chirping(2);
    std::string error;
    const std::string a = dir.filePath(QStringLiteral("a.m4a")).toStdString();
    const std::string b = dir.filePath(QStringLiteral("b.m4a")).toStdString();
    ASSERT_TRUE(writeM4a(a, s, kLoopEncoding, &error)) << error;
    ASSERT_TRUE(writeM4a(b, s, kLoopEncoding, &error)) << error;
    QFile fa(QString::fromStdString(a)), fb(QString::fromStdString(b));
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), fb.readAll());
}

// Every committed loop, decoded as the program decodes it.
TEST(CommittedLoops, LongSeamlessUnrepeatingAndFreeOfEncoderBursts)
{
    const QStringList names = {QStringLiteral("rain"),     QStringLiteral("wind"), QStringLiteral("birds"),
                               QStringLiteral("crickets"), QStringLiteral("lake"), QStringLiteral("waves")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        const auto buffer = AudioFile::decode(kSounds + QLatin1Char('/') + name + QStringLiteral(".m4a"), &error);
        ASSERT_TRUE(buffer) << error.toStdString();
        const int64_t n = buffer->frameLength();
        const double rate = buffer->format().sampleRate;
        ASSERT_EQ(buffer->format().channels, 2);
        const float* l = buffer->channel(0);
        const float* r = buffer->channel(1);

        EXPECT_GE(double(n) / rate, 180.0);
        const auto bursts = highBandJumps(l, r, n, rate);
        EXPECT_TRUE(bursts.empty()) << bursts.size() << " bursts, the first at " << bursts.front().seconds << " s";
        // The join is a step like those inside.
        const SeamSteps steps = seamSteps(l, r, n);
        EXPECT_LE(steps.seam, steps.p999) << "seam " << steps.seam;
        const double hop = 0.1;
        EXPECT_GE(envelopeRepeatSeconds(levelEnvelope(l, r, n, rate, hop), hop), 180.0);
        // High-passed at 30 Hz when made: next to nothing below hearing.
        EXPECT_LT(powerBelow(l, r, n, rate, 20), 0.005);
    }
}
