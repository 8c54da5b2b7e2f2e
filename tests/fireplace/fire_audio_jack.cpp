// The fire sound on a real-time output with no sound card: a JACK server with its dummy
// driver, started and stopped by the test. Skipped when jackd is not installed or does
// not come up.
#include "fireplace/FireAudio.h"
#include "platform/Defaults.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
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
