// The live lofi engine on the null device: what it wants, how its layers and loop players
// fade, how the list reaches the render thread, when the engine pauses, and what happens
// without a sound device.
#include "../support/CountingAllocator.h"

#include "lofi/LofiPrefs.h"
#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/LofiLayers.h"
#include "platform/audio/AudioFile.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "scenes/LofiCatalog.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace {

const QString kSine = QStringLiteral(VELMORA_FIXTURES "/sine-480hz-48k.m4a");

LofiSound sound(const char* id, const char* layer, float level, bool on)
{
    return {QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(layer), level, on};
}

// Two small scenes: a recording and synthesised layers, one of them off by default.
LofiSpec den()
{
    LofiSpec spec;
    spec.id = QStringLiteral("den");
    spec.sounds = {sound("rain", "rain", 0.6f, true), sound("fire", "fire", 0.6f, true),
                   sound("city", "city", 0.35f, false)};
    return spec;
}

LofiSpec attic()
{
    LofiSpec spec;
    spec.id = QStringLiteral("attic");
    spec.sounds = {sound("rain", "rain", 0.65f, true), sound("clock", "clock", 0.35f, true)};
    return spec;
}

float trimmed(const char* layer, float v) { return v * v * std::pow(10.0f, LofiLayers::trimOf(layer) / 20.0f); }

// A LofiAudio on a null device with an in-memory store, a clock moved by hand and every
// recording played from a short sine loop.
struct LofiRig {
    Defaults defaults;
    ManualClock clock{1000};
    NullAudioDevice* device = nullptr;
    std::unique_ptr<LofiAudio> audio;
    std::shared_ptr<LofiFlags> flags = std::make_shared<LofiFlags>();
    std::vector<float> out = std::vector<float>(2 * 4096);

    LofiAudio& make(NullAudioDevice::Options options = {})
    {
        auto d = std::make_unique<NullAudioDevice>(options);
        device = d.get();
        LofiAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::move(d);
        setup.clock = &clock;
        setup.findLoop = [](const QString&) -> std::optional<QString> { return kSine; };
        audio = std::make_unique<LofiAudio>(std::move(setup));
        return *audio;
    }
    void show(const LofiSpec& scene)
    {
        audio->setSpec(scene);
        audio->setFlags(flags);
        audio->refresh();
    }
    // One tick: the main thread's update, then 0.05 s of sound pulled by the device.
    void tick(int frames = 2400)
    {
        audio->update();
        clock.advance(0.05);
        pull(frames);
    }
    void pull(int frames)
    {
        for (int done = 0; done < frames;) {
            const int n = std::min(4096, frames - done);
            device->pull(out.data(), n);
            done += n;
        }
    }
    // Ticks until the loops have been read (on worker threads).
    void loadLoops()
    {
        audio->waitForLoopLoads();
        audio->update();
    }
};

} // namespace

TEST(LofiAudio, WantedSetFollowsTheSwitchesAndVolumes)
{
    struct Case {
        const char* name;
        std::map<QString, QVariant> settings;
        bool enabled;
        bool scene;
        std::map<QString, float> expected; // key -> v²
    };
    const std::vector<Case> cases = {
        {"defaults", {}, true, true, {{"den.fire", 0.36f}, {"den.rain", 0.36f}}},
        {"sound off", {}, false, true, {}},
        {"no scene", {}, true, false, {}},
        {"city on at 0.5", {{"lofi.den.snd.city", true}, {"lofi.den.vol.city", 0.5}}, true, true,
         {{"den.fire", 0.36f}, {"den.rain", 0.36f}, {"den.city", 0.25f}}},
        {"rain at volume 0", {{"lofi.den.vol.rain", 0.0}}, true, true, {{"den.fire", 0.36f}}},
        {"rain switched off", {{"lofi.den.snd.rain", false}}, true, true, {{"den.fire", 0.36f}}},
        {"vinyl on", {{"lofi.den.snd.vinyl", true}}, true, true,
         {{"den.fire", 0.36f}, {"den.rain", 0.36f}, {"den.vinyl", 0.25f}}},
        {"a switch that is no Bool", {{"lofi.den.snd.fire", QStringLiteral("no")}}, true, true,
         {{"den.fire", 0.36f}, {"den.rain", 0.36f}}},
    };
    for (const Case& c : cases) {
        Defaults store;
        for (const auto& [key, value] : c.settings) {
            if (value.typeId() == QMetaType::Bool)
                store.setBool(key, value.toBool());
            else if (value.typeId() == QMetaType::Double)
                store.setFloat(key, float(value.toDouble()));
            else
                store.setString(key, value.toString());
        }
        const auto spec = c.scene ? std::optional<LofiSpec>(den()) : std::nullopt;
        std::map<QString, float> got;
        for (const LofiAudio::Wanted& w : LofiAudio::wanted(c.enabled, spec, store))
            got[w.key] = w.level;
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (const auto& [key, level] : c.expected) {
            ASSERT_TRUE(got.count(key)) << c.name << ": " << key.toStdString();
            EXPECT_NEAR(got[key], level, 1e-6) << c.name << ": " << key.toStdString();
        }
    }
}

TEST(LofiAudio, MakesTrimmedLayersAndUntrimmedPlayersAndNothingAtVolumeZero)
{
    LofiRig rig;
    rig.defaults.setBool(QStringLiteral("lofi.den.snd.city"), true);
    rig.defaults.setFloat(QStringLiteral("lofi.den.vol.city"), 0.0f);
    LofiAudio& audio = rig.make();
    EXPECT_FALSE(audio.isRunning()) << "made idle";
    rig.show(den());

    EXPECT_EQ(audio.synthKeys(), std::vector<QString>{QStringLiteral("den.fire")});
    EXPECT_EQ(audio.playerKeys(), std::vector<QString>{QStringLiteral("den.rain")});
    const SynthLayer* fire = audio.synth(QStringLiteral("den.fire"));
    ASSERT_NE(fire, nullptr);
    EXPECT_NEAR(fire->target.load(), trimmed("fire", 0.6f), 1e-7);
    EXPECT_FLOAT_EQ(fire->tau.load(), 0.35f);
    EXPECT_NEAR(audio.player(QStringLiteral("den.rain"))->target, 0.36f, 1e-7);
    EXPECT_EQ(audio.publishedCount(), 1);
    EXPECT_TRUE(audio.isRunning()) << "started as soon as something is wanted";
}

TEST(LofiAudio, RecordingsFadeInBy15PercentATickAndLoopWithoutAGap)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    const QString rain = QStringLiteral("den.rain");
    // While the loop is being read its level stays 0: it fades in once it can play.
    EXPECT_EQ(audio.player(rain)->level, 0.0f);
    rig.loadLoops();
    ASSERT_TRUE(audio.player(rain)->loaded);
    float expected = 0.36f * 0.15f;
    EXPECT_NEAR(audio.player(rain)->level, expected, 1e-6);
    EXPECT_TRUE(audio.player(rain)->active);
    const AudioPlayerNode* node = audio.playerNode(rain);
    EXPECT_EQ(node->queuedCopies(), 2);
    EXPECT_NEAR(node->volume(), expected, 1e-6);
    for (int k = 0; k < 9; ++k) {
        rig.tick();
        expected += (0.36f - expected) * 0.15f;
    }
    rig.audio->update();
    expected += (0.36f - expected) * 0.15f;
    EXPECT_NEAR(audio.player(rain)->level, expected, 1e-5);

    // Several passes of the loop: each copy that ends is queued again.
    const auto loop = AudioFile::readLoop(kSine, AudioFormat{48000, 2});
    ASSERT_TRUE(loop);
    const int64_t passes = 3 * loop->frameLength();
    for (int64_t done = 0; done < passes; done += 2400)
        rig.tick();
    EXPECT_GT(node->consumedCopies(), 2u);
    EXPECT_EQ(node->queuedCopies(), 2);
    EXPECT_TRUE(node->isPlaying());
}

TEST(LofiAudio, ASceneChangeFadesTheOldSoundsOutAndTheNewOnesIn)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    rig.loadLoops();
    for (int k = 0; k < 40; ++k)
        rig.tick();
    SynthLayer* oldFire = const_cast<SynthLayer*>(audio.synth(QStringLiteral("den.fire")));
    ASSERT_NE(oldFire, nullptr);
    const float rainBefore = audio.player(QStringLiteral("den.rain"))->level;

    rig.show(attic()); // rain 0.65 and clock 0.35
    EXPECT_TRUE(oldFire->stopping.load());
    EXPECT_EQ(oldFire->target.load(), 0.0f);
    EXPECT_FLOAT_EQ(oldFire->tau.load(), 0.15f);
    const SynthLayer* clock = audio.synth(QStringLiteral("attic.clock"));
    ASSERT_NE(clock, nullptr);
    EXPECT_FLOAT_EQ(clock->tau.load(), 0.35f);
    EXPECT_EQ(audio.publishedCount(), 2) << "the old layer sounds on beside the new one";
    EXPECT_EQ(audio.player(QStringLiteral("den.rain"))->target, 0.0f);
    // The attic's rain plays the loop already read: it starts at the next tick.
    rig.tick();
    EXPECT_TRUE(audio.player(QStringLiteral("attic.rain"))->active);
    EXPECT_NEAR(audio.player(QStringLiteral("den.rain"))->level, rainBefore * 0.85f, 1e-6);

    // The old rain goes once below 0.002; the old layer once the render thread finished it.
    int ticks = 1;
    while (audio.player(QStringLiteral("den.rain")) && ticks < 100) {
        rig.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, int(std::ceil(std::log(0.002 / rainBefore) / std::log(0.85))));
    EXPECT_EQ(audio.synthKeys(), std::vector<QString>{QStringLiteral("attic.clock")});
    EXPECT_EQ(audio.publishedCount(), 1);
    EXPECT_EQ(audio.heldLayers(), 1) << "the finished layer was freed";
    EXPECT_EQ(audio.playerKeys(), std::vector<QString>{QStringLiteral("attic.rain")});
}

TEST(LofiAudio, ARecordingSwitchedOffWhileItsLoopIsReadLetsTheReadGo)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    ASSERT_EQ(audio.loopReads(), 1);
    rig.defaults.setBool(QStringLiteral("lofi.den.snd.rain"), false);
    audio.refresh();
    audio.update(); // never heard: it goes at once
    EXPECT_FALSE(audio.player(QStringLiteral("den.rain")));
    audio.waitForLoopLoads();
    audio.update();
    EXPECT_EQ(audio.loopReads(), 0) << "the loop read for nobody is not kept";
}

TEST(LofiAudio, AVolumeChangeRetargetsWithoutRepublishing)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    const uint64_t published = audio.publications();
    const SynthLayer* fire = audio.synth(QStringLiteral("den.fire"));
    rig.defaults.setFloat(QStringLiteral("lofi.den.vol.fire"), 0.3f);
    rig.defaults.setFloat(QStringLiteral("lofi.den.vol.rain"), 0.9f);
    audio.refresh();
    EXPECT_EQ(audio.publications(), published);
    EXPECT_EQ(audio.synth(QStringLiteral("den.fire")), fire) << "the same layer";
    EXPECT_NEAR(fire->target.load(), trimmed("fire", 0.3f), 1e-7);
    EXPECT_NEAR(audio.player(QStringLiteral("den.rain"))->target, 0.81f, 1e-6);
}

// The controller's tick may rest while the sound plays on by itself, but not while a read,
// a fade or the count towards the pause needs every tick.
TEST(LofiAudio, BusyWhileAReadAFadeOrThePauseNeedsTheTicksOnly)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    EXPECT_FALSE(audio.busy()) << "nothing plays";
    rig.show(den());
    EXPECT_TRUE(audio.busy()) << "the recording is being read";
    rig.loadLoops();
    const QString rain = QStringLiteral("den.rain");
    const auto settleFor = [&](int most) {
        int ticks = 0;
        while (audio.busy() && ticks < most) {
            rig.tick();
            ++ticks;
        }
        return ticks;
    };
    // The fade in to 0.36 by 15 % a tick: within a thousandth after 36 ticks.
    EXPECT_EQ(settleFor(200), 36);
    EXPECT_NEAR(audio.player(rain)->level, 0.36f, 0.001f);
    EXPECT_TRUE(audio.player(rain)->active);
    // Playing on: ticks a second apart leave it as it is.
    for (int k = 0; k < 5; ++k) {
        rig.audio->update();
        rig.pull(48000);
        EXPECT_FALSE(audio.busy());
    }
    EXPECT_TRUE(audio.isRunning());
    EXPECT_TRUE(rig.audio->playerNode(rain)->isPlaying());

    // A volume changed: busy until the new level is reached.
    rig.defaults.setFloat(QStringLiteral("lofi.den.vol.rain"), 0.9f);
    audio.refresh();
    EXPECT_TRUE(audio.busy());
    EXPECT_GT(settleFor(200), 20);
    EXPECT_NEAR(audio.player(rain)->level, 0.81f, 0.001f);

    // Everything switched off: busy through the fades and the quiet ticks, till the pause.
    audio.setSpec(std::nullopt);
    audio.setFlags(nullptr);
    audio.refresh();
    EXPECT_TRUE(audio.busy());
    settleFor(400);
    EXPECT_FALSE(audio.busy());
    EXPECT_FALSE(audio.isRunning());
    EXPECT_EQ(audio.heldLayers(), 0);
    EXPECT_TRUE(audio.playerKeys().empty());
}

TEST(LofiAudio, TheRenderThreadKeepsItsListWhileTheLockIsTaken)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    rig.pull(512);
    EXPECT_EQ(audio.renderLayerCount(), 1);

    rig.defaults.setBool(QStringLiteral("lofi.den.snd.city"), true);
    audio.refresh(); // publishes fire and city
    ASSERT_EQ(audio.publishedCount(), 2);

    // Another thread holds the lock, as the main thread does while it replaces the list.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(audio.layerLock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    rig.pull(512);
    EXPECT_EQ(audio.renderLayerCount(), 1) << "busy lock: the previous list";
    release = true;
    holder.join();
    rig.pull(512);
    EXPECT_EQ(audio.renderLayerCount(), 2);
}

TEST(LofiAudio, PausesOnThe41stQuietTickAfterEverythingFaded)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    rig.loadLoops();
    for (int k = 0; k < 20; ++k)
        rig.tick();

    audio.setSpec(std::nullopt);
    audio.setFlags(nullptr);
    audio.refresh();
    int ticks = 0;
    while ((audio.publishedCount() > 0 || !audio.playerKeys().empty()) && ticks < 200) {
        rig.tick();
        ++ticks;
    }
    ASSERT_LT(ticks, 200);
    EXPECT_EQ(audio.heldLayers(), 0);
    // The tick that let go of the last sound was the first quiet one.
    EXPECT_EQ(audio.quietTicks(), 1);
    for (int k = 2; k <= 40; ++k) {
        rig.audio->update();
        ASSERT_TRUE(audio.isRunning()) << "quiet tick " << k;
    }
    rig.audio->update();
    EXPECT_FALSE(audio.isRunning()) << "paused on the 41st";

    // Switching the sound back on starts it again at once.
    rig.show(den());
    EXPECT_TRUE(audio.isRunning());
    EXPECT_EQ(audio.quietTicks(), 0);
}

TEST(LofiAudio, TheSoundSwitchFadesEverythingOut)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    rig.loadLoops();
    audio.setEnabled(false);
    audio.refresh();
    EXPECT_TRUE(audio.synthKeys().empty());
    EXPECT_EQ(audio.player(QStringLiteral("den.rain"))->target, 0.0f);
    for (int k = 0; k < 60; ++k)
        rig.tick();
    EXPECT_EQ(audio.publishedCount(), 0);
    EXPECT_TRUE(audio.playerKeys().empty());
}

TEST(LofiAudio, ANewScriptsFlagsReplaceTheLayersThatFollowedTheOldOnes)
{
    LofiRig rig;
    LofiAudio& audio = rig.make();
    rig.show(den());
    const SynthLayer* before = audio.synth(QStringLiteral("den.fire"));
    ASSERT_EQ(&before->flags, rig.flags.get());

    // The scene's window was made anew: its script raises another flags object.
    rig.flags = std::make_shared<LofiFlags>();
    rig.show(den());
    const SynthLayer* after = audio.synth(QStringLiteral("den.fire"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(&after->flags, rig.flags.get());
    EXPECT_TRUE(before->stopping.load()) << "the old one fades out";
    EXPECT_EQ(audio.publishedCount(), 2);
}

TEST(LofiAudio, TheCallbackNeitherAllocatesNorFrees)
{
    LofiRig rig;
    rig.defaults.setBool(QStringLiteral("lofi.den.snd.city"), true);
    rig.defaults.setBool(QStringLiteral("lofi.den.snd.vinyl"), true);
    LofiAudio& audio = rig.make();
    rig.show(den());
    rig.flags->fireOn = true;
    rig.loadLoops();
    rig.tick();

    long callback = 0;
    const auto pulls = [&](int count) {
        for (int k = 0; k < count; ++k) {
            CountAllocations counting;
            rig.device->pull(rig.out.data(), 512);
            callback += counting.allocations() + counting.frees();
        }
    };
    pulls(200);
    // A new list, and layers stopped and finished while the callback runs.
    rig.show(attic());
    pulls(20);
    for (int k = 0; k < 40; ++k) {
        rig.audio->update();
        pulls(5);
    }
    EXPECT_EQ(callback, 0);
    EXPECT_EQ(audio.heldLayers(), 1) << "the finished layers were freed, on the main thread";
}

TEST(LofiAudio, WithoutASoundDeviceItLogsOnceBacksOffAndDropsStoppedLayers)
{
    LofiRig rig;
    NullAudioDevice::Options none;
    none.fails = true;
    none.failure = QStringLiteral("no sound output device");
    LofiAudio& audio = rig.make(none);

    testing::internal::CaptureStdout();
    rig.show(den());
    rig.loadLoops();
    for (int k = 0; k < 100; ++k)
        rig.tick();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Velmora lofi audio failed: no sound output device\n");
    EXPECT_FALSE(audio.isRunning());
    EXPECT_FALSE(audio.player(QStringLiteral("den.rain"))->active) << "nothing plays";
    // Three quick tries a second apart, then one every 30 s: 4 in 5 s, not 100.
    EXPECT_EQ(audio.startAttempts(), 4);

    // Scene after scene: the stopped layers do not pile up.
    for (const LofiSpec& scene : {attic(), den(), attic(), den(), attic()}) {
        rig.show(scene);
        rig.tick();
    }
    EXPECT_EQ(audio.publishedCount(), int(audio.synthKeys().size()));
    EXPECT_EQ(audio.heldLayers(), int(audio.synthKeys().size()));

    // After the back-off it is tried again, and the same run of failures is not logged again.
    const int attempts = audio.startAttempts();
    rig.clock.advance(60);
    testing::internal::CaptureStdout();
    rig.tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(audio.startAttempts(), attempts + 1);
}
