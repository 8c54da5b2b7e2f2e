// The GPU's clock around a command buffer's work: asked for before commit, known once it
// has completed, and bounded by the wall clock around the commit and the wait.
#include "GpuTestSupport.h"

#include <ctime>

using namespace gputest;

namespace {

double wallSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(GpuTiming, MeasuredBufferGivesItsStartAndEnd)
{
    auto queue = device().makeCommandQueue();
    auto picture = target(PixelFormat::bgra8Unorm, 512, 512);
    ASSERT_TRUE(picture);
    for (int round = 0; round < 3; ++round) {
        auto commands = queue->commandBuffer();
        commands->measureGpuTime();
        ASSERT_TRUE(commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(picture, { 0.2, 0.3, 0.4, 1 })));
        EXPECT_EQ(commands->gpuStartTime(), 0);
        const double before = wallSeconds();
        commands->commit();
        commands->waitUntilCompleted();
        const double wall = wallSeconds() - before;
        const double start = commands->gpuStartTime(), end = commands->gpuEndTime();
        EXPECT_GT(start, 0);
        EXPECT_GE(end, start);
        // The work lies between the commit and the end of the wait.
        EXPECT_LE(end - start, wall + 1e-3);
    }
}

TEST(GpuTiming, UnmeasuredOrLateAskedBuffersReportNothing)
{
    auto queue = device().makeCommandQueue();
    auto picture = target(PixelFormat::bgra8Unorm, 64, 64);
    ASSERT_TRUE(picture);
    auto plain = queue->commandBuffer();
    plain->makeRenderEncoder(GpuRenderPassDescriptor::clearing(picture, { 0, 0, 0, 1 }));
    plain->commit();
    plain->measureGpuTime();   // too late: already committed
    plain->waitUntilCompleted();
    EXPECT_EQ(plain->gpuStartTime(), 0);
    EXPECT_EQ(plain->gpuEndTime(), 0);

    // Measured buffers that complete through a later one's wait still get their times.
    std::vector<GpuCommandBufferPtr> buffers;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(queue->commandBuffer());
        buffers.back()->measureGpuTime();
        buffers.back()->makeRenderEncoder(GpuRenderPassDescriptor::clearing(picture, { 0, 0, 0, 1 }));
        buffers.back()->commit();
    }
    buffers.back()->waitUntilCompleted();
    for (const auto& b : buffers) {
        EXPECT_EQ(b->status(), GpuCommandStatus::completed);
        EXPECT_GT(b->gpuStartTime(), 0);
        EXPECT_GE(b->gpuEndTime(), b->gpuStartTime());
    }
    // They run in order on one clock.
    EXPECT_LE(buffers[0]->gpuEndTime(), buffers[2]->gpuStartTime());
}

} // namespace
