// The room drawn offscreen at 1920 x 1080: the kept frame as the wallpaper draws it, and a
// whole frame pass by pass.
#include "Bench.h"

#include "room/view/RoomViewRig.h"

#include "room/RoomRegions.h"

#include <QSet>

#include <bit>

#include <vector>

using namespace roomtest;

namespace {

// The lodge burning at night, snow behind its panes, frost on them (none: the CPU table's
// lodge-night).
void burningLodgeAtNight(Rig& rig, double frost = 0.8)
{
    bench::require(bool(rig.view), QStringLiteral("the lodge does not load"));
    rig.burning();
    rig.model.frost = frost;
    rig.settle(QStringLiteral("night"));
    bench::require(rig.view->drawableSize() == QSize(1920, 1080), QStringLiteral("the room is not 1920 x 1080"));
}

struct KeptFrames {
    double cpuPerFrame = 0;   // ms, every llvmpipe thread, the pixels read back included
    double pixelsPerFrame = 0;
    int fullRedraws = 0;
    int lightSteps = 0;
    // The frames that drew only what moves (no light step, no whole redraw).
    double movingCpuPerFrame = 0;
    double movingPixelsPerFrame = 0;
    int movingFrames = 0;
    // The frames that moved the light on a step (no whole redraw).
    double stepCpuPerFrame = 0;
    int stepFrames = 0;
    // Of the frames that drew only what moves, those that drew the logs layer again.
    double logsCpuPerFrame = 0;
    int logsFrames = 0;
};

// n frames of the kept frame at 24 frames a second of the view's clock, each committed and
// waited for (the window's read-back and put of the changed rectangles not included).
KeptFrames keptFrames(Rig& rig, int n)
{
    KeptFrames out;
    const int before = rig.view->fullRedraws(), stepsBefore = rig.view->lightSteps();
    double pixels = 0, movingCpu = 0, movingPixels = 0, stepCpu = 0, logsCpu = 0;
    const bench::Meter meter;
    for (int i = 0; i < n; ++i) {
        const bench::Meter one;
        const int whole = rig.view->fullRedraws(), steps = rig.view->lightSteps(), logs = rig.view->logsLayerDraws();
        rig.media.advance(1.0 / 24);
        rig.view->step();
        auto commands = GPU::shared().queue->commandBuffer();
        const auto damage = rig.view->renderFrame(commands);
        commands->commit();
        commands->waitUntilCompleted();
        double drawn = 0;
        if (damage)
            for (const QRect& r : *damage)
                drawn += double(r.width()) * r.height();
        pixels += drawn;
        if (rig.view->fullRedraws() == whole && rig.view->lightSteps() == steps) {
            movingCpu += one.cpuMs();
            movingPixels += drawn;
            ++out.movingFrames;
            if (rig.view->logsLayerDraws() != logs) {
                logsCpu += one.cpuMs();
                ++out.logsFrames;
            }
        } else if (rig.view->fullRedraws() == whole) {
            stepCpu += one.cpuMs();
            ++out.stepFrames;
        }
    }
    out.cpuPerFrame = meter.cpuMs() / n;
    out.pixelsPerFrame = pixels / n;
    if (out.movingFrames > 0) {
        out.movingCpuPerFrame = movingCpu / out.movingFrames;
        out.movingPixelsPerFrame = movingPixels / out.movingFrames;
    }
    if (out.stepFrames > 0)
        out.stepCpuPerFrame = stepCpu / out.stepFrames;
    if (out.logsFrames > 0)
        out.logsCpuPerFrame = logsCpu / out.logsFrames;
    out.fullRedraws = rig.view->fullRedraws() - before;
    out.lightSteps = rig.view->lightSteps() - stepsBefore;
    return out;
}

void printFrames(const char* what, const KeptFrames& f, int n)
{
    bench::print("%s: %d frames at 24 fps: %.2f ms of CPU a frame (%.0f %% of one core), %.0f pixels redrawn a frame, "
                 "%d whole-room redraws, %d light steps",
                 what, n, f.cpuPerFrame, f.cpuPerFrame * 24 / 10, f.pixelsPerFrame, f.fullRedraws, f.lightSteps);
    if (f.movingFrames > 0 && f.movingFrames < n)
        bench::print("  of which %d frames drew only what moves: %.2f ms of CPU a frame, %.0f pixels", f.movingFrames,
                     f.movingCpuPerFrame, f.movingPixelsPerFrame);
    if (f.logsFrames > 0 && f.logsFrames < f.movingFrames)
        bench::print("    %d of them drew the logs layer again: %.2f ms of CPU a frame; the others %.2f ms", f.logsFrames,
                     f.logsCpuPerFrame,
                     (f.movingCpuPerFrame * f.movingFrames - f.logsCpuPerFrame * f.logsFrames) / (f.movingFrames - f.logsFrames));
    if (f.stepFrames > 0)
        bench::print("  and %d frames moved the light a step: %.2f ms of CPU a frame", f.stepFrames, f.stepCpuPerFrame);
}

struct Timing {
    double wall = 0, bestWall = 0;   // ms, the median and the best frame
    double cpu = 0;                  // ms, the median frame's CPU over the whole process
};

// Whole frames with some passes left out: encode, commit and wait, at advancing shader times.
Timing wholeFrames(Rig& rig, const QSet<QString>& skip, int count)
{
    SkipGuard guard(skip);
    const GpuTexturePtr target = rig.target();
    std::vector<double> wall, cpu;
    for (int i = -2; i < count; ++i) {   // two frames to warm up
        const RoomUniforms u = rig.uniforms(10.0f + 0.04f * float(i));
        const bench::Meter meter;
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        auto commands = GPU::shared().queue->commandBuffer();
        rig.view->encode(pass, commands, u);
        commands->commit();
        commands->waitUntilCompleted();
        if (i >= 0) {
            wall.push_back(meter.wallMs());
            cpu.push_back(meter.cpuMs());
        }
    }
    Timing t;
    t.wall = bench::median(wall);
    t.bestWall = wall.front();
    t.cpu = bench::median(cpu);
    return t;
}

} // namespace

BENCH_CASE(roomFrame, "the room's kept frame at 1920 x 1080, the lodge burning at night with snow and frost")
{
    Rig rig(QStringLiteral("lodge"));
    burningLodgeAtNight(rig);
    keptFrames(rig, 6);   // warm up
    printFrames("burning", keptFrames(rig, 96), 96);
    if (rig.view->lightFromTerms())
        bench::print("the painting's light terms keep %.1f MB (%.1f bytes a drawable pixel)", rig.view->lightTermsBytes() / 1e6,
                     double(rig.view->lightTermsBytes()) / (1920.0 * 1080.0));

    // The whole room alone, every frame.
    double wholeCpu = 0;
    for (int i = 0; i < 12; ++i) {
        rig.view->invalidate();
        wholeCpu += keptFrames(rig, 1).cpuPerFrame;
    }
    bench::print("a whole-room redraw: %.2f ms of CPU", wholeCpu / 12);

    // The fire out, the light gone: only the panes move.
    rig.model.lit = false;
    rig.model.smoke = 0;
    rig.view->advance(60);
    keptFrames(rig, 6);
    printFrames("fire out, only the snow moves", keptFrames(rig, 48), 48);
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(roomNight, "the room's kept frame at 1920 x 1080 as the CPU table's lodge-night case: the lodge burning at night, no frost")
{
    Rig rig(QStringLiteral("lodge"));
    burningLodgeAtNight(rig, 0);
    keptFrames(rig, 6);   // warm up
    printFrames("burning", keptFrames(rig, 96), 96);
    // The same with the light composed four floats at a time (processors without wider vectors).
    RoomView::wideLightCompose() = false;
    printFrames("burning, the light composed four floats at a time", keptFrames(rig, 96), 96);
    RoomView::wideLightCompose() = true;
    // The same with the opening, then the panes too, drawn by the GPU's passes.
    const int fires = rig.view->firesComposed(), panes = rig.view->panesComposed(), stills = rig.view->fireStillsComposed(),
              rooms = rig.view->fireRoomsComposed();
    RoomView::fireOnProcessor() = false;
    printFrames("burning, the opening drawn by the GPU", keptFrames(rig, 96), 96);
    RoomView::panesOnProcessor() = false;
    printFrames("burning, the opening and the panes drawn by the GPU", keptFrames(rig, 96), 96);
    RoomView::fireOnProcessor() = true;
    RoomView::panesOnProcessor() = true;
    bench::print("frames composed on the CPU before: the opening %d (its still parts made there %d times, the room "
                 "under it %d), the panes %d",
                 fires, stills, rooms, panes);
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(roomLogsLayer, "the lodge burning at night, 1920 x 1080: kept frames that draw the logs layer again each frame, in pieces and whole")
{
    Rig rig(QStringLiteral("lodge"));
    burningLodgeAtNight(rig, 0);
    const RoomUniforms u0 = rig.uniforms();
    const auto logs = rig.view->logLayers(u0.firebox, u0.scale);
    const QRect box = roomregions::regionPx(u0.firebox, u0);
    double run = 0;
    int draws = 0;
    for (const auto& piece : RoomView::logPieces(u0, box, logs))
        for (const QRect& r : piece.region) {
            run += double(r.width()) * r.height() * std::popcount(piece.logs);
            ++draws;
        }
    bench::print("in pieces: %.0f log-pixels run a redraw in %d rectangles; whole: %.0f", run, draws,
                 double(box.width()) * box.height() * double(logs.size()));
    // The pile as it lies: with it given, every frame draws the layer again. Each way in
    // turn; the layer drawn whole tells the part of its cost that is not the logs' pixels.
    const int shown = int(logs.size());
    const float burn = rig.view->topBurn();
    keptFrames(rig, 6);
    double with[2] = { 0, 0 }, without[2] = { 0, 0 };
    const int rounds = 4, n = 48;
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            RoomView::logsInPieces() = k == 0;
            rig.view->debugPile = std::pair { shown, burn };
            with[k] += keptFrames(rig, n).movingCpuPerFrame / rounds;
            rig.view->debugPile.reset();
            without[k] += keptFrames(rig, n).movingCpuPerFrame / rounds;
        }
    RoomView::logsInPieces() = true;
    for (int k = 0; k < 2; ++k)
        bench::print("%s: frames drawing only what moves %.2f ms of CPU, with the logs layer drawn every frame %.2f ms "
                     "(the layer %.2f ms)",
                     k == 0 ? "in pieces" : "whole", without[k], with[k], with[k] - without[k]);
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(roomMapleRain, "the room's kept frame at 1920 x 1080, the maple room by day, fire out, rain on the panes")
{
    Rig rig(QStringLiteral("maple"));
    bench::require(bool(rig.view), QStringLiteral("the maple room does not load"));
    rig.cold(0);
    rig.settle(QStringLiteral("day"));
    rig.view->advance(60);
    bench::require(rig.view->drawableSize() == QSize(1920, 1080), QStringLiteral("the room is not 1920 x 1080"));
    keptFrames(rig, 6);
    printFrames("rain", keptFrames(rig, 96), 96);
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(roomAtRest, "the room's kept frame at 1920 x 1080 at rest: the lodge at night, fire out and cold, snow behind the panes; the pixel cabin by day")
{
    Rig rig(QStringLiteral("lodge"));
    bench::require(bool(rig.view), QStringLiteral("the lodge does not load"));
    rig.cold(0.8);
    rig.settle(QStringLiteral("night"));
    rig.view->advance(60);
    keptFrames(rig, 6);
    printFrames("lodge, the snow behind the panes moves", keptFrames(rig, 96), 96);

    Rig camp(QStringLiteral("pixelcabin"));
    bench::require(bool(camp.view), QStringLiteral("the pixel cabin does not load"));
    camp.cold(0);
    camp.model.charAmt = 0;
    camp.settle(QStringLiteral("day"));
    camp.view->advance(60);
    keptFrames(camp, 6);
    printFrames("pixel cabin by day, fire out", keptFrames(camp, 96), 96);
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(roomPasses, "a whole room frame at 1920 x 1080 pass by pass, the lodge burning with snow behind the panes")
{
    Rig rig(QStringLiteral("lodge"));
    burningLodgeAtNight(rig);
    const int n = 21;
    const QStringList passes { QStringLiteral("fire"), QStringLiteral("snow"), QStringLiteral("base"),
                               QStringLiteral("window"), QStringLiteral("firebox") };
    const QSet<QString> all(passes.begin(), passes.end());
    const Timing full = wholeFrames(rig, {}, n);
    const Timing bare = wholeFrames(rig, all, n);
    bench::print("(medians of %d frames; CPU: the whole process, every llvmpipe thread)", n);
    bench::print("whole frame:                  %6.2f ms of CPU, wall %6.2f ms (best %6.2f)", full.cpu, full.wall, full.bestWall);
    bench::print("papers + top + overhead only: %6.2f ms of CPU, wall %6.2f ms", bare.cpu, bare.wall);
    for (const QString& pass : passes) {
        QSet<QString> others = all;
        others.remove(pass);
        const Timing alone = wholeFrames(rig, others, n);
        bench::print("%-8s (alone, less the bare frame): %6.2f ms of CPU, wall %6.2f ms", qPrintable(pass),
                     alone.cpu - bare.cpu, alone.wall - bare.wall);
    }
    bench::print("on %s", qPrintable(bench::rendererName()));
}
