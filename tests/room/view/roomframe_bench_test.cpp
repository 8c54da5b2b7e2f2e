// Measures, and only prints, what the room's kept frame costs at 1920 x 1080, frame by
// frame at 24 frames per second of the view's clock: the lodge burning at night with snow
// behind its panes and frost on them. No timing is asserted.
#include "RoomViewRig.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace roomtest;

namespace {

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Frames {
    double cpuPerFrame = 0;   // ms, every llvmpipe thread, the pixels read back included
    double pixelsPerFrame = 0;
    int fullRedraws = 0;
};

// n frames of the kept frame, each committed and waited for, with the changed rectangles
// read back as a window's present would.
Frames run(Rig& rig, int n)
{
    std::vector<std::uint8_t> staging(std::size_t(rig.view->drawableSize().width()) * 4);
    Frames out;
    const int before = rig.view->fullRedraws();
    double pixels = 0;
    const double start = cpuMs();
    for (int i = 0; i < n; ++i) {
        rig.media.advance(1.0 / 24);
        rig.view->step();
        auto commands = GPU::shared().queue->commandBuffer();
        const auto damage = rig.view->renderFrame(commands);
        commands->commit();
        commands->waitUntilCompleted();
        if (damage)
            for (const QRect& r : *damage)
                pixels += double(r.width()) * r.height();
    }
    out.cpuPerFrame = (cpuMs() - start) / n;
    out.pixelsPerFrame = pixels / n;
    out.fullRedraws = rig.view->fullRedraws() - before;
    return out;
}

} // namespace

TEST(RoomFrameBench, BurningLodgeAtNight)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.burning();
    rig.model.frost = 0.8;
    rig.settle(QStringLiteral("night"));
    ASSERT_EQ(rig.view->drawableSize(), QSize(1920, 1080));
    run(rig, 6);   // warm up
    const Frames frames = run(rig, 96);
    std::printf("kept room frame, lodge burning at night, 1920 x 1080 on %s, 96 frames at 24 fps\n",
                qPrintable(GPU::shared().device->rendererName()));
    std::printf("  cpu %.2f ms a frame (%.0f %% of one core at 24 fps), %.0f pixels redrawn a frame, %d whole-room redraws\n",
                frames.cpuPerFrame, frames.cpuPerFrame * 24 / 10, frames.pixelsPerFrame, frames.fullRedraws);

    // The whole room alone, every frame.
    double fullCpu = 0;
    for (int i = 0; i < 12; ++i) {
        rig.view->invalidate();
        const double start = cpuMs();
        run(rig, 1);
        fullCpu += cpuMs() - start;
    }
    std::printf("  a whole-room redraw: cpu %.2f ms\n", fullCpu / 12);

    // The fire out, the light gone: only the panes move.
    rig.model.lit = false;
    rig.model.smoke = 0;
    rig.view->advance(60);
    run(rig, 6);
    const Frames cold = run(rig, 48);
    std::printf("  fire out, only the snow moves: cpu %.2f ms a frame, %.0f pixels, %d whole-room redraws\n",
                cold.cpuPerFrame, cold.pixelsPerFrame, cold.fullRedraws);
    SUCCEED();
}
