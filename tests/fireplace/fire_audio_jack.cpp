// The fire sound on a real-time output with no sound card: a JACK server with its dummy
// driver, started and stopped by the test. Skipped when jackd is not installed or does
// not come up.
#include "fireplace/FireAudio.h"
#include "platform/Defaults.h"

#include "../support/JackTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using jacktest::JackDummyServer;
using jacktest::JackSink;
using jacktest::connected;
using jacktest::ourOutputs;

} // namespace

TEST(FireAudioJack, RunsInRealTimeOnAJackDummyServerAt48kHz)
{
    JackDummyServer server;
    const std::string why = server.start(48000);
    if (!why.empty())
        GTEST_SKIP() << why;

    Defaults defaults;
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    auto audio = std::make_unique<FireAudio>(std::move(setup)); // the system's output: JACK
    ASSERT_TRUE(audio->isRunning());
    EXPECT_TRUE(audio->engine().deviceDescription().startsWith(QStringLiteral("JACK")))
        << audio->engine().deviceDescription().toStdString();
    // The server runs at 48 kHz; the fire at 44.1 kHz, converted at the output.
    EXPECT_EQ(audio->engine().outputSampleRate(), 48000);
    audio->setIntensity(1);

    const auto t0 = std::chrono::steady_clock::now();
    const int64_t out0 = audio->engine().outputFrames();
    const int64_t in0 = audio->engine().renderedFrames();
    for (int k = 0; k < 50; ++k) { // 2.5 s of ticks
        if (k % 10 == 0)
            audio->poke();
        audio->update();
        std::this_thread::sleep_for(50ms);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double outRate = double(audio->engine().outputFrames() - out0) / elapsed;
    const double inRate = double(audio->engine().renderedFrames() - in0) / elapsed;
    std::printf("JACK dummy: %.2f s elapsed, output %.0f frames/s, fire rendered %.0f frames/s\n", elapsed, outRate,
                inRate);
    EXPECT_NEAR(outRate, 48000, 4800);
    EXPECT_NEAR(inRate, 44100, 4410);
    // Destroyed while the stream runs: the engine stops before the synthesiser goes.
    audio.reset();
}

TEST(FireAudioJack, ConnectionsTheUserMadeOutlastAPauseAfterSilence)
{
    JackDummyServer server;
    const std::string why = server.start(48000);
    if (!why.empty())
        GTEST_SKIP() << why;

    Defaults defaults;
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    FireAudio audio(std::move(setup));
    ASSERT_TRUE(audio.isRunning());
    ASSERT_TRUE(audio.engine().deviceDescription().startsWith(QStringLiteral("JACK")));

    JackSink sink;
    ASSERT_TRUE(sink.ok());
    const std::vector<std::string> outputs = ourOutputs(sink.client());
    ASSERT_EQ(outputs.size(), 2u);
    // The user's routing: our two outputs into the other program, and away from the speakers.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(jack_connect(sink.client(), outputs[size_t(k)].c_str(), sink.input(k).c_str()), 0);
        if (const char** to = jack_port_get_all_connections(sink.client(),
                                                            jack_port_by_name(sink.client(), outputs[size_t(k)].c_str()))) {
            for (const char** p = to; *p; ++p)
                if (sink.input(k) != *p)
                    jack_disconnect(sink.client(), outputs[size_t(k)].c_str(), *p);
            jack_free(to);
        }
    }
    auto routing = [&] {
        std::vector<std::string> all;
        for (const std::string& out : outputs) {
            jack_port_t* port = jack_port_by_name(sink.client(), out.c_str());
            if (const char** to = port ? jack_port_get_all_connections(sink.client(), port) : nullptr) {
                for (const char** p = to; *p; ++p)
                    all.push_back(out + " -> " + *p);
                jack_free(to);
            }
        }
        return all;
    };
    const std::vector<std::string> made = routing();
    ASSERT_EQ(made.size(), 2u);
    ASSERT_FALSE(jacktest::audioThreadSwitches().empty()) << "no output thread seen while running";

    // Silence: the engine pauses after its quiet ticks.
    audio.setIntensity(0);
    for (int k = 0; k < 200 && audio.isRunning(); ++k) {
        audio.update();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(audio.isRunning()) << "the engine did not pause";
    sink.takePeak();
    // Paused, the stream leaves the server's graph: its thread sleeps (a one-off notice from
    // the server may wake it; a paused stream left running wakes ~94 times a second).
    const auto before = jacktest::parkedAudioThreads();
    const int64_t frames = audio.engine().outputFrames();
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(jacktest::audioThreadWakesSince(before), 3) << "the paused stream's thread still wakes";
    EXPECT_EQ(audio.engine().outputFrames(), frames);
    EXPECT_EQ(sink.takePeak(), 0.0f) << "a paused engine plays nothing";

    // Woken by a poke of a burning fire: the sound comes back on the same connections.
    audio.setIntensity(1);
    audio.poke();
    audio.update();
    ASSERT_TRUE(audio.isRunning());
    bool heard = false;
    for (int k = 0; k < 40 && !heard; ++k) {
        audio.update();
        std::this_thread::sleep_for(50ms);
        heard = sink.takePeak() > 0.001f;
    }
    EXPECT_EQ(routing(), made) << "the routing changed on resume";
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(connected(sink.client(), outputs[size_t(k)], sink.input(k)));
    EXPECT_TRUE(heard) << "the other program hears nothing after the resume";
}
