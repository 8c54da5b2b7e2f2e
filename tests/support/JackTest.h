#pragma once

// A JACK server with its dummy driver, started and stopped by a test, and another JACK
// program that listens to our outputs: a real-time output with no sound card.

#include "platform/audio/AudioDevice.h"

#include <QStandardPaths>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jacktest {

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
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
inline std::vector<std::string> ourOutputs(jack_client_t* client)
{
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(client, "^Velmora", nullptr, JackPortIsOutput)) {
        for (const char** p = ports; *p; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

inline bool connected(jack_client_t* client, const std::string& from, const std::string& to)
{
    jack_port_t* port = jack_port_by_name(client, from.c_str());
    return port && jack_port_connected_to(port, to.c_str());
}

// This process's threads named "velmora-audio" (the output's real-time thread), each with
// the number of times it has been switched out so far: a thread that waits for nothing
// keeps its count.
inline std::map<std::string, long> audioThreadSwitches()
{
    std::map<std::string, long> threads;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != "velmora-audio")
            continue;
        long switches = 0;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::stol(line.substr(line.find(':') + 1));
        }
        threads[entry->d_name] = switches;
    }
    closedir(dir);
    return threads;
}

// The audio threads' switches once they have parked: a thread told to stop may still be on its
// way to sleep when the call returns, more so on a loaded machine.
inline std::map<std::string, long> parkedAudioThreads()
{
    std::map<std::string, long> last = audioThreadSwitches();
    for (int k = 0; k < 40; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::map<std::string, long> now = audioThreadSwitches();
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

// How often the audio threads seen in `before` were switched since.
inline long audioThreadWakesSince(const std::map<std::string, long>& before)
{
    long wakes = 0;
    for (const auto& [task, switches] : audioThreadSwitches()) {
        const auto was = before.find(task);
        wakes += was == before.end() ? switches : switches - was->second;
    }
    return wakes;
}

} // namespace jacktest
