// Seconds of sound rendered per second of CPU for each synthesised layer, with every
// event flag up (the busiest case), and the layer's levels as the sound test reports them.

#include "devmodes/SoundTest.h"
#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/LofiLayers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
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
