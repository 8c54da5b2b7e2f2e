#include "devmodes/BenchTiming.h"

#include "platform/gpu/GpuCommands.h"
#include "shaders/GPU.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace BenchTiming {

namespace {

double clockMs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

double cpuMs() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); }
double wallMs() { return clockMs(CLOCK_MONOTONIC); }

void Meter::restart()
{
    cpu0_ = BenchTiming::cpuMs();
    wall0_ = BenchTiming::wallMs();
}

double Meter::cpuMs() const { return BenchTiming::cpuMs() - cpu0_; }
double Meter::wallMs() const { return BenchTiming::wallMs() - wall0_; }

double median(std::vector<double>& values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

GpuTime timeGpu(const GpuFrames& run, const std::function<void(GpuCommandBuffer&, int)>& encode)
{
    double gpuSeconds = 0, wall = 0;
    const int warmUp = std::max(run.warmUp, 0), frames = std::max(run.frames, 0);
    for (int i = 0; i < warmUp + frames; ++i) {
        auto commands = GPU::shared().queue->commandBuffer();
        commands->measureGpuTime();
        encode(*commands, i);
        const double before = wallMs();
        commands->commit();
        commands->waitUntilCompleted();
        if (i < warmUp)
            continue;
        wall += wallMs() - before;
        gpuSeconds += commands->gpuEndTime() - commands->gpuStartTime();
    }
    if (frames == 0)
        return {};
    return { gpuSeconds / frames * 1000, wall / frames };
}

std::string fixed(double value, int decimals, int width)
{
    std::string text;
    if (std::isnan(value))
        text = "nan";
    else if (std::isinf(value))
        text = value > 0 ? "inf" : "-inf";
    else {
        char digits[400];   // the largest double written out in full
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        text = error == std::errc() ? std::string(digits, end) : std::string("?");
    }
    if (int(text.size()) < width)
        text.insert(0, std::size_t(width) - text.size(), ' ');
    return text;
}

std::string padded(std::string_view text, int width)
{
    std::string out(text);
    if (int(out.size()) < width)
        out.append(std::size_t(width) - out.size(), ' ');
    return out;
}

std::string gpuLine(std::string_view name, double ms) { return "  " + padded(name, 34) + " " + fixed(ms, 2, 6) + " ms GPU"; }

std::string cpuLine(std::string_view name, double ms) { return "  " + padded(name, 34) + " " + fixed(ms, 3, 6) + " ms"; }

} // namespace BenchTiming
