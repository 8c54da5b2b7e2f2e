#pragma once

#include "platform/gpu/GpuTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GpuCommandBuffer;

// The timing both benchmarks use: the --bench report and the velmora-bench cases. Clocks,
// the GPU timing of a run of frames, and figures written the same whatever the locale.
namespace BenchTiming {

// The process's CPU time so far in milliseconds, every thread counted.
double cpuMs();
// A monotonic wall clock in milliseconds.
double wallMs();

// CPU and wall time from when it is made (or restarted).
class Meter {
public:
    Meter() { restart(); }
    void restart();
    double cpuMs() const;
    double wallMs() const;

private:
    double cpu0_ = 0;
    double wall0_ = 0;
};

// The median of some figures (the list is sorted in place); 0 for none.
double median(std::vector<double>& values);

// A run of GPU frames, each encoded into a command buffer of its own, committed and waited
// for before the next. The first `warmUp` frames are not counted.
struct GpuFrames {
    int frames = 40;
    int warmUp = 5;
};

// Milliseconds a counted frame: the GPU's own clock from its timer queries, and the wall
// clock around the commit and the wait (the check on the first).
struct GpuTime {
    double gpuMs = 0;
    double wallMs = 0;
};

// Runs warmUp + frames frames; `encode` gets the command buffer and the frame's index.
GpuTime timeGpu(const GpuFrames& run, const std::function<void(GpuCommandBuffer&, int)>& encode);

// `value` with `decimals` digits after a full stop (never a comma), right-aligned in
// `width` characters; the C library's %*.*f in the "C" locale.
std::string fixed(double value, int decimals, int width = 0);
// `text` padded with spaces on the right to `width` bytes.
std::string padded(std::string_view text, int width);

// "  <name padded to 34> <%6.2f> ms GPU"
std::string gpuLine(std::string_view name, double ms);
// "  <name padded to 34> <%6.3f> ms"
std::string cpuLine(std::string_view name, double ms);

} // namespace BenchTiming
