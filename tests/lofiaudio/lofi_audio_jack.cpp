// The lofi sound on a real-time output with no sound card: a JACK dummy server started
// by the test, and another JACK program listening to our outputs. Skipped when jackd is
// not installed or does not come up.
#include "../support/JackTest.h"

#include "lofiaudio/LofiAudio.h"
#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

TEST(LofiAudioJack, TheStudysRainPlaysInRealTimeAndFadesOutWhenTheSceneChanges)
{
    jacktest::JackDummyServer server;
    const std::string why = server.start(48000);
    if (!why.empty())
        GTEST_SKIP() << why;

    Defaults defaults; // the study's own defaults: rain, city and wind
    LofiAudio::Setup setup;
    setup.defaults = &defaults;
    setup.findLoop = [](const QString& name) -> std::optional<QString> {
        return QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds/") + name + QStringLiteral(".m4a");
    };
    LofiAudio audio(std::move(setup)); // the system's output: JACK
    const auto study = LofiSpec::named(QStringLiteral("study"));
    ASSERT_TRUE(study);
    audio.setSpec(study);
    audio.setFlags(std::make_shared<LofiFlags>());
    audio.refresh();
    ASSERT_TRUE(audio.isRunning());
    ASSERT_TRUE(audio.engine().deviceDescription().startsWith(QStringLiteral("JACK")))
        << audio.engine().deviceDescription().toStdString();
    EXPECT_EQ(audio.engine().outputSampleRate(), 48000);

    jacktest::JackSink sink;
    ASSERT_TRUE(sink.ok());
    const auto outputs = jacktest::ourOutputs(sink.client());
    ASSERT_EQ(outputs.size(), 2u);
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(jack_connect(sink.client(), outputs[size_t(k)].c_str(), sink.input(k).c_str()), 0);

    // The rain is read on a worker thread (seconds for a three-minute loop); the ticks go on.
    const QString rain = QStringLiteral("study.rain");
    for (int k = 0; k < 1200 && !(audio.player(rain) && audio.player(rain)->active); ++k) {
        audio.update();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(audio.player(rain) && audio.player(rain)->active) << "the rain never started";

    // Three seconds of ticks: the output runs at the server's pace and the rain is heard.
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t out0 = audio.engine().outputFrames();
    const uint64_t copies0 = audio.playerNode(rain)->consumedCopies();
    sink.takePeak();
    for (int k = 0; k < 60; ++k) {
        audio.update();
        std::this_thread::sleep_for(50ms);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = double(audio.engine().outputFrames() - out0) / elapsed;
    std::printf("JACK dummy: %.2f s, output %.0f frames/s, rain at %.3f\n", elapsed, rate,
                double(audio.player(rain)->level));
    EXPECT_NEAR(rate, 48000, 4800);
    EXPECT_GT(sink.takePeak(), 0.01f) << "the other program hears the study";
    EXPECT_NEAR(audio.player(rain)->level, 0.65f * 0.65f, 0.01f) << "faded in to v²";
    EXPECT_EQ(audio.playerNode(rain)->consumedCopies(), copies0) << "a 191 s loop is still on its first copy";
    EXPECT_EQ(audio.playerNode(rain)->queuedCopies(), 2);

    // Another scene, without rain: the rain falls by 15 % a tick and its player goes.
    audio.setSpec(LofiSpec::named(QStringLiteral("snowstreet")));
    audio.refresh();
    float last = audio.player(rain)->level;
    int ticks = 0;
    while (audio.player(rain) && ticks < 100) {
        audio.update();
        if (const auto p = audio.player(rain)) {
            EXPECT_LT(p->level, last);
            EXPECT_FLOAT_EQ(audio.playerNode(rain)->volume(), p->level);
            last = p->level;
        }
        ++ticks;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(ticks, 33) << "0.4225 x 0.85^k falls below 0.002 at the 33rd tick";
    EXPECT_TRUE(audio.isRunning());
    sink.takePeak();
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(sink.takePeak(), 0.001f) << "the new scene sounds";

    // No scene at all: silence, then the engine pauses, and the other program hears nothing.
    audio.setSpec(std::nullopt);
    audio.setFlags(nullptr);
    audio.refresh();
    for (int k = 0; k < 200 && audio.isRunning(); ++k) {
        audio.update();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(audio.isRunning()) << "paused after the quiet ticks";
    sink.takePeak();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.takePeak(), 0.0f);
}
