// The system output on a JACK server (its dummy driver, started by the test): a stop leaves
// the server's graph, and the next start puts back whatever the ports were connected to.
#include "platform/audio/AudioDevice.h"

#include "../../support/JackTest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every sample is the same 0.25, so whatever stretch the sink hears peaks above the 0.2 the test
// listens for.
struct Tone : AudioDevice::Client {
    void renderOutput(float* out, int channels, int frames) noexcept override
    {
        std::fill(out, out + channels * frames, 0.25f);
        calls.fetch_add(1);
    }
    // Counted in the render callback and read by the test's thread, hence atomic.
    std::atomic<int> calls{0};
};

// Each connection becomes one "output -> destination" string. Being a set, two routings compare
// equal whatever order the server lists them in.
std::set<std::string> routing(jack_client_t* client, const std::vector<std::string>& outputs)
{
    std::set<std::string> all;
    for (const std::string& out : outputs) {
        jack_port_t* port = jack_port_by_name(client, out.c_str());
        // JACK returns null for a port without connections, so such a port, like an unknown one,
        // adds nothing. Otherwise the list ends with a null pointer and must be released with
        // jack_free.
        if (const char** to = port ? jack_port_get_all_connections(client, port) : nullptr) {
            for (const char** p = to; *p; ++p)
                all.insert(out + " -> " + *p);
            jack_free(to);
        }
    }
    return all;
}

// The server applies a change of the graph at its next cycle: the routing as it becomes.
std::set<std::string> settled(jack_client_t* client, const std::vector<std::string>& outputs, size_t size)
{
    std::set<std::string> now = routing(client, outputs);
    // Waits at most 100 times 20 ms, about 2 s, and compares only the number of connections. On a
    // timeout the last routing read is returned, so callers still check what it holds.
    for (int k = 0; k < 100 && now.size() != size; ++k) {
        std::this_thread::sleep_for(20ms);
        now = routing(client, outputs);
    }
    return now;
}

} // namespace

TEST(JackOutput, AStopLeavesTheGraphAndTheNextStartPutsBackTheConnections)
{
    jacktest::JackDummyServer server;
    const std::string why = server.start(48000);
    if (!why.empty())
        GTEST_SKIP() << why;

    Tone tone;
    auto device = AudioDevice::system();
    AudioDevice::Stream stream;
    QString error;
    // 44100 Hz is asked for while the server runs at 48000; the stream must report the server's
    // rate.
    ASSERT_TRUE(device->open(AudioFormat{44100, 2}, 512, &tone, &stream, &error)) << error.toStdString();
    ASSERT_TRUE(device->description().startsWith(QStringLiteral("JACK"))) << device->description().toStdString();
    EXPECT_EQ(stream.sampleRate, 48000);
    EXPECT_EQ(stream.channels, 2);
    ASSERT_TRUE(device->start(&error)) << error.toStdString();

    jacktest::JackSink sink;
    ASSERT_TRUE(sink.ok());
    const std::vector<std::string> outputs = jacktest::ourOutputs(sink.client());
    ASSERT_EQ(outputs.size(), 2u);
    const std::set<std::string> speakers = {outputs[0] + " -> system:playback_1", outputs[1] + " -> system:playback_2"};
    EXPECT_EQ(settled(sink.client(), outputs, 2), speakers) << "the first start goes to the speakers";

    struct Case {
        const char* title;
        bool toSink, toSpeakers;
    };
    const Case cases[] = {
        {"to another program only", true, false},
        {"to another program and the speakers", true, true},
        {"to nothing at all", false, false},
        {"back to the speakers only", false, true},
    };
    // The cases share one device and run in order, each starting from the routing the one before
    // left. That is why both destinations are set explicitly, by connecting or disconnecting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (int k = 0; k < 2; ++k) {
            const std::string& out = outputs[size_t(k)];
            const std::string speaker = "system:playback_" + std::to_string(k + 1);
            if (c.toSink)
                jack_connect(sink.client(), out.c_str(), sink.input(k).c_str());
            else
                jack_disconnect(sink.client(), out.c_str(), sink.input(k).c_str());
            if (c.toSpeakers)
                jack_connect(sink.client(), out.c_str(), speaker.c_str());
            else
                jack_disconnect(sink.client(), out.c_str(), speaker.c_str());
        }
        // Each destination takes both outputs: sink and speakers together make 2 * (1 + 1) = 4
        // connections, neither makes 0.
        const size_t count = size_t(2 * (int(c.toSink) + int(c.toSpeakers)));
        const std::set<std::string> made = settled(sink.client(), outputs, count);
        ASSERT_EQ(made.size(), count);
        std::this_thread::sleep_for(100ms);
        ASSERT_GT(tone.calls.load(), 0);

        device->stop();
        EXPECT_FALSE(device->isRunning());
        // Out of the graph: not called, its thread not woken, the other program hears nothing.
        const auto threads = jacktest::parkedAudioThreads();
        const int calls = tone.calls.load();
        // Drops the peak gathered while the tone still played, so the later reading covers only
        // the time after the stop.
        sink.takePeak();
        // At 48000 / 512, about 94 cycles a second, a stream left running would wake some 28 times
        // in this pause, well over the 3 allowed.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(tone.calls.load(), calls);
        // A one-off notice from the server may wake it; a stream left running wakes ~94 times
        // a second.
        EXPECT_LE(jacktest::audioThreadWakesSince(threads), 3);
        EXPECT_EQ(sink.takePeak(), 0.0f);

        ASSERT_TRUE(device->start(&error)) << error.toStdString();
        EXPECT_TRUE(device->isRunning());
        EXPECT_EQ(settled(sink.client(), outputs, count), made);
        // Heard again where it was heard before.
        bool heard = false;
        // Ends at the first sound, but with no sink connected it listens for the full 40 * 50 ms =
        // 2 s, so silence is really observed.
        for (int k = 0; k < 40 && !heard; ++k) {
            std::this_thread::sleep_for(50ms);
            heard = sink.takePeak() > 0.2f;
        }
        EXPECT_EQ(heard, c.toSink);
        // Read once more without waiting, after the listening above, to catch a connection added
        // or lost late.
        EXPECT_EQ(routing(sink.client(), outputs), made) << "changed after the start";
    }
    device->close();
}
