// The fire sound on a real-time output with no sound card: a JACK server with its dummy
// driver, started and stopped by the test. Skipped when jackd is not installed or does
// not come up.
#include "fireplace/FireAudio.h"
#include "platform/Defaults.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

class JackDummyServer {
public:
    ~JackDummyServer() { stop(); }

    // Starts `jackd --no-realtime -d dummy` under a name of its own and points this
    // process's JACK clients at it. Empty on success, else why not.
    std::string start(int rate)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty())
            return "jackd is not installed";
        name_ = "velmora-test-" + std::to_string(getpid());
        const std::string exe = jackd.toStdString();
        const std::string rateText = std::to_string(rate);
        std::vector<std::string> args = {exe, "--no-realtime", "-n", name_, "-d", "dummy", "-r", rateText, "-p", "512"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // No device reservation over D-Bus: there is no session bus in CI.
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = 0;
            return "jackd did not start";
        }
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        // Wait until a client can open an output on it.
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(100ms);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return "jackd exited at once";
            }
            auto device = AudioDevice::system();
            struct Silent : AudioDevice::Client {
                void renderOutput(float* out, int channels, int frames) noexcept override
                {
                    std::fill(out, out + channels * frames, 0.0f);
                }
            } client;
            AudioDevice::Stream stream;
            QString error;
            if (device->open(AudioFormat{48000, 2}, 512, &client, &stream, &error)) {
                const bool jack = device->description().startsWith(QStringLiteral("JACK"));
                device->close();
                if (jack)
                    return {};
            }
        }
        return "the JACK server did not answer";
    }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(100ms);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = 0;
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    pid_t pid_ = 0;
    std::string name_;
};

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

namespace {

// Another JACK program with two inputs, as a recorder or an effects chain would be: it
// notes the loudest sample it has received since last asked.
class JackSink {
public:
    JackSink()
    {
        client_ = jack_client_open("velmora-test-sink", JackNoStartServer, nullptr);
        if (!client_)
            return;
        for (int k = 0; k < 2; ++k)
            in_[k] = jack_port_register(client_, k ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackSink::process, this);
        jack_activate(client_);
    }
    ~JackSink()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return client_ && in_[0] && in_[1]; }
    jack_client_t* client() const { return client_; }
    std::string input(int k) const { return jack_port_name(in_[k]); }
    float takePeak() { return peak_.exchange(0.0f); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackSink*>(arg);
        float loudest = 0;
        for (jack_port_t* port : self->in_) {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                loudest = std::max(loudest, std::abs(samples[i]));
        }
        float seen = self->peak_.load();
        while (loudest > seen && !self->peak_.compare_exchange_weak(seen, loudest)) {
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::atomic<float> peak_{0.0f};
};

// Our output ports as JACK names them ("Velmora:outport 0", ...).
std::vector<std::string> ourOutputs(jack_client_t* client)
{
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(client, "^Velmora", nullptr, JackPortIsOutput)) {
        for (const char** p = ports; *p; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

bool connected(jack_client_t* client, const std::string& from, const std::string& to)
{
    jack_port_t* port = jack_port_by_name(client, from.c_str());
    return port && jack_port_connected_to(port, to.c_str());
}

} // namespace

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

    // Silence: the engine pauses after its quiet ticks.
    audio.setIntensity(0);
    for (int k = 0; k < 200 && audio.isRunning(); ++k) {
        audio.update();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(audio.isRunning()) << "the engine did not pause";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(routing(), made) << "the routing changed while paused";
    sink.takePeak();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.takePeak(), 0.0f) << "a paused engine plays silence";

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
