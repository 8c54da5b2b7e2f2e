// Seconds of sound rendered per second of CPU for each synthesised layer, with every
// event flag up (the busiest case), and the layer's levels as the sound test reports them.
//
// With --live <scene> [seconds], the live engine plays the scene's sounds (at their default
// settings) on the system's output, ticked every 0.05 s as the program does, and the
// process's CPU is measured over the given seconds (60) once its loops have been read.

#include "devmodes/SoundLevels.h"
#include "platform/Defaults.h"
#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/LofiLayers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's private resident memory in MB (RssAnon of /proc/self/status: a JACK
// client's shared memory, a hundred megabytes, is left out).
double residentMB()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %lf kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb / 1024.0;
}

int live(const QString& scene, double seconds)
{
    const double before = residentMB();
    const auto spec = LofiSpec::named(scene);
    if (!spec) {
        std::printf("no such scene\n");
        return 0;
    }
    Defaults defaults; // the scene's own defaults, whatever the user set
    LofiAudio::Setup setup;
    setup.defaults = &defaults;
    LofiAudio audio(std::move(setup));
    audio.setSpec(spec);
    audio.setFlags(std::make_shared<LofiFlags>());
    audio.refresh();
    if (!audio.isRunning()) {
        std::printf("the engine did not start\n");
        return 0;
    }
    const auto tick = [&] {
        audio.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    const double readStart = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    audio.waitForLoopLoads();
    for (int k = 0; k < 60; ++k) // the loops fade in
        tick();
    const double readCpu = cpuSeconds() - readStart;
    const double readWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

    const double start = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t frames0 = audio.engine().outputFrames();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds)
        tick();
    const double cpu = cpuSeconds() - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s on %s: %zu layers, %zu loops\n", scene.toUtf8().constData(),
                audio.engine().deviceDescription().toUtf8().constData(), audio.synthKeys().size(),
                audio.playerKeys().size());
    std::printf("start: %.2f s of CPU over %.1f s (reading the loops, fading in)\n", readCpu, readWall);
    std::printf("playing: %.2f %% of one core over %.1f s (%.0f frames/s out)\n", cpu / wall * 100, wall,
                double(audio.engine().outputFrames() - frames0) / wall);
    std::printf("memory: %.0f MB resident more than before the engine\n", residentMB() - before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--live") == 0) {
        double seconds = 60;
        if (argc > 3)
            std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), seconds);
        return live(QString::fromUtf8(argv[2]), seconds);
    }
    float seconds = 60;
    int first = 1;
    if (argc > 1) {
        const auto [end, error] = std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seconds);
        if (error == std::errc() && *end == '\0')
            first = 2;
        else
            seconds = 60;
    }
    std::vector<std::string> names;
    for (int i = first; i < argc; ++i)
        names.emplace_back(argv[i]);
    if (names.empty()) {
        for (const auto& [name, trim] : LofiLayers::trim())
            names.push_back(name);
        std::sort(names.begin(), names.end());
    }

    LofiFlags flags;
    flags.zap = true;
    flags.flick = true;
    flags.crossOn = true;
    flags.fireOn = true;
    for (const std::string& name : names) {
        const double start = cpuSeconds();
        const auto levels = LofiAudio::measure(name, seconds, flags);
        const double cpu = cpuSeconds() - start;
        std::printf("%s  %8.0f s of sound per CPU second\n", LofiTest::soundLine(name, levels.rms, levels.peak).c_str(),
                    double(seconds) / std::max(cpu, 1e-9));
    }
    return 0;
}
