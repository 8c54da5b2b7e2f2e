#define VELMORA_DEFINE_COUNTING_ALLOCATOR
#include "../support/CountingAllocator.h"

#include "fireplace/FireAudio.h"
#include "fireplace/SoundLoops.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QString kSounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds");
const QString kSine = QStringLiteral(VELMORA_FIXTURES "/sine-480hz-48k.m4a");

double rms(const std::vector<float>& x, size_t from = 0)
{
    double e = 0;
    for (size_t i = from; i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / double(std::max<size_t>(1, x.size() - from)));
}

// A FireAudio on a null device with an in-memory store and a clock moved by hand.
struct FireRig {
    Defaults defaults;
    ManualClock clock{1000};
    NullAudioDevice* device = nullptr;
    std::map<QString, QString> loops{{QStringLiteral("rain"), kSounds + QStringLiteral("/rain.m4a")},
                                     {QStringLiteral("wind"), kSounds + QStringLiteral("/wind.m4a")},
                                     {QStringLiteral("lake"), kSounds + QStringLiteral("/lake.m4a")},
                                     {QStringLiteral("sine"), kSine}};
    std::unique_ptr<FireAudio> audio;

    FireAudio& make(NullAudioDevice::Options options = {})
    {
        auto d = std::make_unique<NullAudioDevice>(options);
        device = d.get();
        FireAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::move(d);
        setup.clock = &clock;
        setup.findLoop = [this](const QString& name) -> std::optional<QString> {
            auto it = loops.find(name);
            return it == loops.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        audio = std::make_unique<FireAudio>(std::move(setup));
        return *audio;
    }
    std::vector<float> pull(int frames) { return device->pull(frames); }
    // Wants a loop and waits until its file has been read (on a worker thread).
    void want(const char* name)
    {
        audio->setAmbience(QString::fromLatin1(name));
        audio->update();
        audio->waitForLoopLoad();
    }
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            clock.advance(0.05);
            audio->update();
        }
    }
};

} // namespace

TEST(FireSynth, SameSeedGivesTheSameSamples)
{
    FireSynth a, b;
    std::vector<float> x(4096), y(4096);
    a.thunk();
    b.thunk();
    a.render(x.data(), nullptr, 4096, 1, 1);
    b.render(y.data(), nullptr, 4096, 1, 1);
    EXPECT_EQ(x, y);
}

TEST(FireSynth, PokeAndThunkTogetherLeaveTheBoostAtOneAndAHissKeepsItAtLeastPointSix)
{
    FireSynth s;
    s.thunk();
    s.poke();
    EXPECT_FLOAT_EQ(s.pokeBoost, 1.0f);
    s.hiss(0.5f);
    EXPECT_FLOAT_EQ(s.pokeBoost, 1.0f);
    FireSynth t;
    t.hiss(0.5f);
    EXPECT_FLOAT_EQ(t.pokeBoost, 0.6f);
    EXPECT_FLOAT_EQ(t.hissEnv, 0.5f);
}

TEST(FireSynth, CrackleEnvelopeExactlyAtTheFloorSoundsAndDecays)
{
    FireSynth s;
    s.crackEnv = FireSynth::crackleFloor;
    s.crackDecay = 0.988f;
    s.crackAmp = 1;
    float out = 0;
    s.render(&out, nullptr, 1, 0, 1);
    // It sounded (decayed by one step) rather than being skipped or restarted.
    EXPECT_FLOAT_EQ(s.crackEnv, FireSynth::crackleFloor * 0.988f);
    EXPECT_NE(out, 0.0f);
}

TEST(FireSynth, WithNothingToPlayIsNotBusy)
{
    FireSynth s;
    EXPECT_FALSE(s.busy());
    s.fizzle();
    EXPECT_TRUE(s.busy());
    std::vector<float> x(44100 * 2);
    s.render(x.data(), nullptr, int(x.size()), 0, 1);
    EXPECT_FALSE(s.busy());
}

TEST(FireAudio, OutputStaysInsideMinusOneToOneUnderEverything)
{
    FireRig rig;
    rig.defaults.setFloat(QStringLiteral("fireVolume"), 1.0f); // the loudest: gain 2
    auto& audio = rig.make();
    ASSERT_TRUE(audio.isRunning());
    audio.setIntensity(1);
    float peak = 0;
    for (int k = 0; k < 200; ++k) {
        if (k % 20 == 0) {
            audio.thunk();
            audio.strike();
            audio.whoosh();
            audio.fizzle();
            audio.poke();
            audio.hiss(1);
        }
        for (float v : rig.pull(512)) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
        }
    }
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.3f);
}

TEST(FireAudio, TriggerSetTwiceBeforeABufferPlaysOnceFromTheNextBuffer)
{
    FireRig rig;
    auto& audio = rig.make();
    rig.pull(512);
    audio.thunk();
    audio.thunk();
    rig.pull(512);
    // One thunk, started at the buffer's first frame and decayed over 512 frames.
    EXPECT_NEAR(audio.synthState().thunkEnv, std::pow(0.9997f, 512.0f), 1e-4);
    rig.pull(512);
    EXPECT_NEAR(audio.synthState().thunkEnv, std::pow(0.9997f, 1024.0f), 1e-4); // not again
}

TEST(FireAudio, HissPlaysWithTheAmountGivenWithIt)
{
    FireRig rig;
    auto& audio = rig.make();
    audio.hiss(0.73f);
    rig.pull(512);
    EXPECT_FLOAT_EQ(audio.synthState().hissEnv, 0.73f); // held for 0.18 s
    EXPECT_GE(audio.synthState().pokeBoost, 0.55f);
}

TEST(FireAudio, SoundOffGivesZerosWhileVoicesStillDecay)
{
    FireRig rig;
    auto& audio = rig.make();
    audio.setIntensity(1);
    audio.setEnabled(false);
    audio.thunk();
    audio.whoosh();
    const auto out = rig.pull(2048);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    const float env = audio.synthState().thunkEnv;
    EXPECT_GT(env, 0.0f);
    EXPECT_LT(env, 1.0f);
    rig.pull(512);
    EXPECT_LT(audio.synthState().thunkEnv, env);
}

TEST(FireAudio, IntensityZeroIsNearSilenceAndOneIsClearlyLouder)
{
    std::printf("intensity   RMS (dBFS), fire volume 0.5, 3 s after 1.5 s settling\n");
    double previous = -1;
    std::vector<double> levels;
    for (float intensity : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        FireRig rig;
        auto& audio = rig.make();
        audio.setIntensity(intensity);
        rig.pull(66150);
        const double level = rms(rig.pull(132300));
        std::printf("  %.2f      %.6f (%.1f dBFS)\n", intensity, level, 20 * std::log10(std::max(level, 1e-12)));
        levels.push_back(level);
        EXPECT_GT(level, previous);
        previous = level;
    }
    EXPECT_LT(levels.front(), 1e-5);
    EXPECT_GT(levels.back(), 0.02);
    EXPECT_GT(levels.back(), 3 * levels[1]);
}

TEST(FireAudio, WakeDoesNotStartAStoppedEngineWhenSoundIsOffButUpdateDoesForTheAmbience)
{
    FireRig rig;
    auto& audio = rig.make();
    audio.engine().pause();
    audio.setEnabled(false);
    audio.wake();
    EXPECT_FALSE(audio.isRunning());
    audio.setAmbience(QStringLiteral("rain"));
    rig.tick();
    EXPECT_TRUE(audio.isRunning());
}

TEST(FireAudio, PausesAfterFortyOneQuietUpdatesNotForty)
{
    FireRig rig;
    auto& audio = rig.make();
    rig.pull(512); // the render thread clears busy: nothing sounds
    ASSERT_FALSE(audio.busy());
    rig.tick(40);
    EXPECT_TRUE(audio.isRunning());
    rig.tick();
    EXPECT_FALSE(audio.isRunning());
    audio.poke();
    EXPECT_TRUE(audio.isRunning()); // woken
}

TEST(FireAudio, GainsFromTheStoredLevels)
{
    struct Case {
        float level, fireGain, ambienceGain;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0.25f, 0.25f, 0.25f}, Case{0.5f, 1, 1}, Case{1, 2, 1.66f}}) {
        SCOPED_TRACE(c.level);
        EXPECT_NEAR(FireAudio::fireGainFor(c.level), c.fireGain, 1e-6);
        EXPECT_NEAR(FireAudio::ambienceGainFor(c.level), c.ambienceGain, 1e-6);
    }
    FireRig rig;
    rig.defaults.setFloat(QStringLiteral("fireVolume"), 1.0f);
    rig.defaults.setString(QStringLiteral("ambienceVolume"), QStringLiteral("loud")); // wrong type: absent
    rig.defaults.setBool(QStringLiteral("sound"), false);
    auto& audio = rig.make();
    EXPECT_FLOAT_EQ(audio.fireGain(), 2.0f);
    EXPECT_FLOAT_EQ(audio.ambienceLevel(), 0.5f);
    EXPECT_FALSE(audio.enabled());
    EXPECT_TRUE(audio.ambienceEnabled());
    audio.setFireLevel(0.25f);
    EXPECT_EQ(rig.defaults.floatValue(QStringLiteral("fireVolume")), 0.25f);
    EXPECT_FLOAT_EQ(audio.fireGain(), 0.25f);
    audio.setFireLevel(7.0f); // a hand-edited value: kept within 0...1
    EXPECT_FLOAT_EQ(audio.fireGain(), 2.0f);
}

TEST(FireAudio, FullAmbienceLevelCapsPlayersAtOneAndLiftsByThreeDecibels)
{
    FireRig rig;
    auto& audio = rig.make();
    audio.setAmbienceLevel(1);
    EXPECT_EQ(rig.defaults.floatValue(QStringLiteral("ambienceVolume")), 1.0f);
    rig.want("rain");
    rig.tick(60); // past the 2.5 s fade
    const int slot = audio.currentLoop();
    EXPECT_FLOAT_EQ(audio.loopLevels()[size_t(slot)], 1.0f);
    EXPECT_FLOAT_EQ(audio.player(slot).volume(), 1.0f);
    EXPECT_FALSE(audio.loopBoost().bypass());
    EXPECT_NEAR(audio.loopBoost().globalGain(), 20 * std::log10(1.66 * 0.85), 1e-4);
    EXPECT_NEAR(audio.loopBoost().globalGain(), 3.0, 0.05);
    audio.setAmbienceLevel(0.5f);
    EXPECT_TRUE(audio.loopBoost().bypass());
    EXPECT_NEAR(audio.player(slot).volume(), 0.85f, 1e-6);
}

TEST(FireAudio, AmbienceCrossFadesAndALoopFadingOutComesBackWithoutReloading)
{
    FireRig rig;
    auto& audio = rig.make();
    rig.want("rain");
    rig.tick();
    const int rainSlot = audio.currentLoop();
    EXPECT_EQ(audio.loopNames()[size_t(rainSlot)], QStringLiteral("rain"));
    EXPECT_TRUE(audio.loopActive()[size_t(rainSlot)]);
    EXPECT_TRUE(audio.player(rainSlot).isPlaying());
    rig.tick(60);
    EXPECT_FLOAT_EQ(audio.loopLevels()[size_t(rainSlot)], 1.0f);

    rig.want("wind");
    rig.tick(10); // 0.5 s: rain at 0.8 and falling, wind at 0.2 and rising
    const int windSlot = audio.currentLoop();
    EXPECT_NE(windSlot, rainSlot);
    EXPECT_NEAR(audio.loopLevels()[size_t(rainSlot)], 0.8f, 1e-4);
    EXPECT_NEAR(audio.loopLevels()[size_t(windSlot)], 0.2f, 1e-4);

    // Rain again before it is silent: its slot becomes current, nothing is reloaded.
    const AudioPlayerNode* rainPlayer = &audio.player(rainSlot);
    const auto copiesBefore = rainPlayer->queuedCopies();
    audio.setAmbience(QStringLiteral("rain"));
    rig.tick();
    EXPECT_EQ(audio.currentLoop(), rainSlot);
    EXPECT_EQ(rainPlayer->queuedCopies(), copiesBefore);
    EXPECT_GT(audio.loopLevels()[size_t(rainSlot)], 0.8f);
    rig.tick(60);
    EXPECT_FLOAT_EQ(audio.loopLevels()[size_t(rainSlot)], 1.0f);
    EXPECT_FLOAT_EQ(audio.loopLevels()[size_t(windSlot)], 0.0f);
    EXPECT_FALSE(audio.loopActive()[size_t(windSlot)]);
}

TEST(FireAudio, AThirdLoopWaitsUntilTheOtherSlotIsSilent)
{
    FireRig rig;
    auto& audio = rig.make();
    rig.want("rain");
    rig.tick(60);
    rig.want("wind");
    rig.tick(10);
    const int windSlot = audio.currentLoop();
    audio.setAmbience(QStringLiteral("lake"));
    rig.tick(10); // rain still fading out in the other slot
    EXPECT_EQ(audio.currentLoop(), windSlot);
    EXPECT_FALSE(audio.loadingLoop()); // not even read yet
    EXPECT_NE(audio.loopNames()[0], QStringLiteral("lake"));
    EXPECT_NE(audio.loopNames()[1], QStringLiteral("lake"));
    rig.tick(60);
    audio.waitForLoopLoad();
    rig.tick();
    EXPECT_EQ(audio.loopNames()[size_t(audio.currentLoop())], QStringLiteral("lake"));
}

TEST(FireAudio, MissingOrUnsafeLoopNamesPlayNothing)
{
    FireRig rig;
    auto& audio = rig.make();
    for (const char* name : {"nothing", "../sounds/rain", "/etc/passwd", ""}) {
        audio.setAmbience(QString::fromLatin1(name));
        rig.tick(5);
        EXPECT_FALSE(audio.loopActive()[0]);
        EXPECT_FALSE(audio.loopActive()[1]);
    }
    QTemporaryDir dir;
    // An unreadable file is read once, not again on every tick.
    QFile junk(dir.filePath(QStringLiteral("broken.m4a")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a sound");
    junk.close();
    rig.loops[QStringLiteral("broken")] = junk.fileName();
    rig.want("broken");
    rig.tick(3);
    EXPECT_FALSE(audio.loadingLoop());
    EXPECT_FALSE(audio.loopActive()[0] || audio.loopActive()[1]);
    QDir(dir.path()).mkpath(QStringLiteral("sounds"));
    QFile::copy(kSine, dir.filePath(QStringLiteral("sounds/tone.m4a")));
    EXPECT_EQ(SoundLoops::findIn(QStringLiteral("tone"), std::nullopt, dir.path()),
              dir.filePath(QStringLiteral("sounds/tone.m4a")));
    EXPECT_FALSE(SoundLoops::findIn(QStringLiteral("../sounds/tone"), std::nullopt, dir.path() + "/x"));
    // Installed resources come first.
    QDir(dir.path()).mkpath(QStringLiteral("share/Sounds"));
    QFile::copy(kSine, dir.filePath(QStringLiteral("share/Sounds/tone.m4a")));
    EXPECT_EQ(SoundLoops::findIn(QStringLiteral("tone"), dir.filePath(QStringLiteral("share")), dir.path()),
              dir.filePath(QStringLiteral("share/Sounds/tone.m4a")));
}

// A 48 kHz whole-cycle sine loop played by the 44.1 kHz engine for several passes.
TEST(FireAudio, LoopKeepsItsLengthAndPitchAndJoinsWithoutAStep)
{
    FireRig rig;
    auto& audio = rig.make();
    audio.setEnabled(false); // the loop alone
    rig.want("sine");
    rig.tick(60); // fully faded in; gain 0.85 at ambience level 0.5
    const int slot = audio.currentLoop();
    const uint64_t before = audio.player(slot).consumedCopies();
    // 5 passes of 2 s: pull in 10 ms buffers with a tick every 50 ms, as the program does.
    std::vector<float> left;
    for (int k = 0; k < 1000; ++k) {
        const auto out = rig.pull(441);
        for (size_t i = 0; i < out.size(); i += 2)
            left.push_back(out[i]);
        if (k % 5 == 4)
            rig.tick();
    }
    // 10 s at 44.1 kHz hold exactly five 2 s copies.
    EXPECT_EQ(audio.player(slot).consumedCopies() - before, 5u);
    // Pitch: 480 Hz from the zero crossings over the whole 10 s.
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (first < 0)
                first = int(i);
            last = int(i);
            ++count;
        }
    EXPECT_NEAR((count - 1) * 44100.0 / (last - first), 480.0, 0.05);
    // No step anywhere (seams included) beyond what a 480 Hz sine at 0.5 x 0.85 makes.
    const float limit = float(0.5 * 0.85 * 2 * M_PI * 480 / 44100) * 1.15f;
    float worst = 0;
    for (size_t i = 1; i < left.size(); ++i)
        worst = std::max(worst, std::abs(left[i] - left[i - 1]));
    EXPECT_LT(worst, limit);
}

TEST(FireAudio, RenderingAllocatesNothing)
{
    FireRig rig;
    auto& audio = rig.make();
    audio.setIntensity(1);
    rig.want("rain");
    rig.tick();
    std::vector<float> out(2 * 512);
    long allocations = 0, frees = 0;
    for (int k = 0; k < 400; ++k) {
        if (k % 50 == 0) {
            audio.thunk();
            audio.hiss(0.8f);
            audio.strike();
            audio.whoosh();
        }
        if (k == 200)
            rig.want("wind"); // cross-fade: both players render
        {
            CountAllocations count;
            rig.device->pull(out.data(), 512);
            allocations += count.allocations();
            frees += count.frees();
        }
        if (k % 5 == 4)
            rig.tick();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
}

TEST(FireAudio, WithoutASoundDeviceLogsOnceAndBacksOff)
{
    FireRig rig;
    testing::internal::CaptureStderr();
    auto& audio = rig.make({.fails = true, .failure = QStringLiteral("no sound output device (ALSA: no device)")});
    audio.setIntensity(0.8f);
    audio.setAmbience(QStringLiteral("rain"));
    // Ten minutes of ticks with the fire burning and the user poking it now and then.
    for (int k = 0; k < 12000; ++k) {
        if (k % 600 == 0)
            audio.poke();
        rig.tick();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "Velmora audio failed: no sound output device (ALSA: no device)";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once";
    EXPECT_FALSE(audio.isRunning());
    // A few quick tries, then one every 30 s: about 24 in ten minutes, not 12,000.
    std::printf("start attempts in 10 minutes without a device: %d\n", audio.startAttempts());
    EXPECT_LE(audio.startAttempts(), 30);
    EXPECT_GE(audio.startAttempts(), 4);
}

TEST(FireAudio, WithoutASoundDeviceItTriesOnlyWhileSomethingIsToBeHeard)
{
    struct Case {
        const char* name;
        bool sound;        // the fire's sound switched on
        float intensity;   // the fire
        bool ambience;     // an ambience wanted, its switch on
        bool triesAgain;   // within ten minutes of the first failure
    };
    const Case cases[] = {
        {"all sound off", false, 0, false, false},
        {"sound on, the fire out, no ambience", true, 0, false, false},
        {"sound off, the fire burning", false, 0.8f, false, false},
        {"the fire burning", true, 0.8f, false, true},
        {"an ambience", false, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FireRig rig;
        rig.defaults.setBool(QStringLiteral("sound"), c.sound);
        rig.defaults.setBool(QStringLiteral("rainSound"), c.ambience);
        testing::internal::CaptureStderr();
        auto& audio = rig.make({.fails = true, .failure = QStringLiteral("no sound output device")});
        audio.setIntensity(c.intensity);
        if (c.ambience)
            audio.setAmbience(QStringLiteral("rain"));
        ASSERT_EQ(audio.startAttempts(), 1);   // at creation
        rig.tick(12000);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(audio.startAttempts() > 1, c.triesAgain) << audio.startAttempts();
        EXPECT_FALSE(audio.isRunning());
    }

    // Resting silently, a sound asked for (a poke with the sound on) tries again.
    FireRig rig;
    testing::internal::CaptureStderr();
    auto& audio = rig.make({.fails = true, .failure = QStringLiteral("no sound output device")});
    rig.tick(1200);
    const int attempts = audio.startAttempts();
    rig.tick(1200);
    EXPECT_EQ(audio.startAttempts(), attempts);
    audio.poke();
    rig.tick();
    testing::internal::GetCapturedStderr();
    EXPECT_GT(audio.startAttempts(), attempts);
}

namespace {

// A null device that writes down what is done to it, and whose thread renders one last
// buffer while stop() waits for it, as a real device's may.
class RecordingDevice final : public AudioDevice {
public:
    explicit RecordingDevice(std::vector<std::string>& events) : events_(events) {}
    ~RecordingDevice() override { events_.push_back("destroyed"); }
    bool open(const AudioFormat& wanted, int bufferFrames, Client* client, Stream* opened, QString* error) override
    {
        return inner_.open(wanted, bufferFrames, client, opened, error);
    }
    bool start(QString* error) override { return inner_.start(error); }
    void stop() override
    {
        if (inner_.isRunning()) {
            std::vector<float> last = inner_.pull(512);
            events_.push_back(rms(last) > 1e-4 ? "stop after a buffer with sound" : "stop after a silent buffer");
        } else {
            events_.push_back("stop");
        }
        inner_.stop();
    }
    void close() override
    {
        events_.push_back("close");
        inner_.close();
    }
    bool isOpen() const override { return inner_.isOpen(); }
    bool isRunning() const override { return inner_.isRunning(); }
    QString description() const override { return inner_.description(); }
    std::vector<float> pull(int frames) { return inner_.pull(frames); }

private:
    std::vector<std::string>& events_;
    NullAudioDevice inner_;
};

} // namespace

// The fire's engine is stopped, its last buffer rendered in full, before the device and
// the graph go; the device is closed before it is destroyed.
TEST(FireAudio, StopsItsEngineBeforeItGoes)
{
    std::vector<std::string> events;
    Defaults defaults;
    ManualClock clock{1000};
    auto owned = std::make_unique<RecordingDevice>(events);
    RecordingDevice* device = owned.get();
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    setup.device = std::move(owned);
    setup.clock = &clock;
    auto audio = std::make_unique<FireAudio>(std::move(setup));
    audio->setIntensity(1);
    clock.advance(0.05);
    audio->update();
    ASSERT_TRUE(audio->isRunning());
    ASSERT_GT(rms(device->pull(4800)), 1e-4);   // the fire is heard
    ASSERT_TRUE(events.empty());

    audio.reset();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "stop after a buffer with sound");
    EXPECT_EQ(events[1], "close");
    EXPECT_EQ(events.back(), "destroyed");
    for (std::size_t i = 2; i + 1 < events.size(); ++i)
        EXPECT_TRUE(events[i] == "stop" || events[i] == "close") << events[i];   // nothing rendered once stopped
}
