// Measures, and only prints, what an offscreen room frame costs at 1920 x 1080: a burning
// room with snow behind its panes, the whole frame and pass by pass. No timing is asserted.
#include "RoomViewRig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace roomtest;

namespace {

struct Timing {
    double median = 0, best = 0;   // wall-clock ms
    double cpu = 0;                // median CPU ms of the whole process (every llvmpipe thread)
};

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Frames of one configuration: encode, commit and wait, at advancing shader times.
Timing frames(Rig& rig, const QSet<QString>& skip, int count)
{
    SkipGuard guard(skip);
    const GpuTexturePtr target = rig.target();
    std::vector<double> ms, cpu;
    for (int i = -2; i < count; ++i) {   // two frames to warm up
        const RoomUniforms u = rig.uniforms(10.0f + 0.04f * float(i));
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuMs();
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        auto commands = GPU::shared().queue->commandBuffer();
        rig.view->encode(pass, commands, u);
        commands->commit();
        commands->waitUntilCompleted();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (i >= 0) {
            ms.push_back(took.count());
            cpu.push_back(cpuMs() - cpuStart);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return { ms[ms.size() / 2], ms.front(), cpu[cpu.size() / 2] };
}

} // namespace

TEST(RoomBench, BurningSnowyRoomPassByPass)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.burning();
    rig.model.frost = 0.8;
    rig.settle(QStringLiteral("night"));
    ASSERT_EQ(rig.view->drawableSize(), QSize(1920, 1080));
    const int n = 21;
    const QStringList passes { QStringLiteral("fire"), QStringLiteral("snow"), QStringLiteral("base"),
                               QStringLiteral("window"), QStringLiteral("firebox") };
    const QSet<QString> all(passes.begin(), passes.end());

    const Timing full = frames(rig, {}, n);
    const Timing bare = frames(rig, all, n);
    std::printf("room frame, lodge burning, snow behind the panes, 1920 x 1080 on %s\n",
                qPrintable(GPU::shared().device->rendererName()));
    std::printf("  (wall ms: median of %d frames; cpu ms: process CPU time, all llvmpipe threads)\n", n);
    std::printf("  whole frame:                  wall %6.2f ms (best %6.2f), cpu %6.2f ms\n", full.median, full.best, full.cpu);
    std::printf("  papers + top + overhead only: wall %6.2f ms, cpu %6.2f ms\n", bare.median, bare.cpu);
    for (const QString& pass : passes) {
        QSet<QString> others = all;
        others.remove(pass);
        const Timing alone = frames(rig, others, n);
        std::printf("  %-8s (alone, less the bare frame): wall %6.2f ms, cpu %6.2f ms\n", qPrintable(pass),
                    alone.median - bare.median, alone.cpu - bare.cpu);
    }
    SUCCEED();
}
