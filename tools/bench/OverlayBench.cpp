// The screen overlay: the frost and mist layer, whole overlay frames and kept frames, the
// reach of the cold, and the particle fields' steps on the CPU.
#include "Bench.h"

#include "overlay/FireflyField.h"
#include "overlay/FrostOverlay.h"
#include "overlay/FrostRenderer.h"
#include "overlay/LeafField.h"
#include "overlay/OverlayDamage.h"
#include "overlay/RainField.h"
#include "overlay/SnowField.h"
#include "platform/Clock.h"
#include "shaders/GPU.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

// Render target and shader read are both in the usage, so one helper serves for whole frames and
// for the kept frame. The result can be null if the device makes no texture.
GpuTexturePtr target(int width, int height)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, width, height);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    return GPU::shared().device->makeTexture(descriptor);
}

// Waits for the GPU before returning, so wall times taken around it include the GPU's work and no
// two frames are in flight together. The encode function runs inside the call, which is why
// callers can capture their locals by reference.
void runCommands(const std::function<void(GpuCommandBuffer&)>& encode)
{
    auto commands = GPU::shared().queue->commandBuffer();
    encode(*commands);
    commands->commit();
    commands->waitUntilCompleted();
}

// A surface that gathers snow up to 15 points deep. Its one span is inset 2 points from either
// side: x 100 and width 400 give 102 to 498, so a width must be over 4 to leave a span at all.
SnowSurface window(std::int64_t id, double x, double y, double w, double h = 200)
{
    SnowSurface s;
    s.id = id;
    s.rect = QRectF(x, y, w, h);
    s.spans = { { x + 2, x + w - 2 } };
    s.maxHeight = 15;
    return s;
}

// A window's top edge alone: its rectangle and one span, 2 points in from each side.
SnowSurface edge(std::int64_t id, const QRectF& rect)
{
    SnowSurface s;
    s.id = id;
    s.rect = rect;
    s.spans = { { rect.left() + 2, rect.right() - 2 } };
    // Unlike window(), this leaves maxHeight at the type's default.
    return s;
}

// Adds the ground's columns to those of the piles, which the field keeps by surface id.
int pileColumns(const SnowField& field)
{
    int n = field.ground().columns();
    for (const auto& [id, pile] : field.piles())
        n += pile->columns();
    return n;
}

// Steps and vertex writes of a field, in microseconds of CPU a frame.
template <typename Step>
double microsecondsPerFrame(OverlayParticles& field, int frames, Step step)
{
    // Kept over the frames and grown to twice what is asked for, so that allocations, which fall
    // inside the measured time, stay rare.
    std::vector<SnowVertex> memory;
    const bench::Meter meter;
    for (int i = 0; i < frames; ++i) {
        step();
        // Asked after the step, as a step can change how many particles there are and so how many
        // vertices they may need.
        const int bound = field.vertexBound();
        if (memory.size() < std::size_t(bound))
            memory.resize(std::size_t(bound) * 2);
        // The writer gets this frame's bound as its limit, not the larger size of the memory
        // behind it.
        SnowVertexWriter writer(memory.data(), std::size_t(bound));
        field.writeVertices(writer);
    }
    // Milliseconds over the run to microseconds a frame: 30 ms over 600 frames gives 50.
    return meter.cpuMs() * 1000 / frames;
}

} // namespace

BENCH_CASE(frostFrame, "the frost and mist layer at 1920 x 1080 after its bake, next to a frame that only clears")
{
    const int w = 1920, h = 1080, frames = 20;
    auto picture = target(w, h);
    bench::require(bool(picture), QStringLiteral("no target"));
    struct Case {
        const char* name;
        float level;
        bool mist;
        float glow;
    };
    for (const Case& c : { Case { "clear only", 0, false, 0 }, Case { "frost", 1.2f, false, 0.8f }, Case { "mist", 1.2f, true, 0.8f },
                           Case { "frost 0.6", 0.6f, false, 0 }, Case { "frost 1.9", 1.9f, false, 0 } }) {
        // A new renderer for every case, so that the first frame below pays for its own bake and
        // inherits nothing from the case before.
        FrostRenderer r(w, h, 1, 7);
        FrostUniforms u;
        u.level = c.level;
        u.style = c.mist ? 1 : 0;
        u.glow = c.glow;
        u.glowPos = { 300, 1000 };
        u.flicker = 0.88f;
        // Time and flicker stay fixed, so the repeated frames ask for the same picture and differ
        // from the first only in what that one had to prepare.
        u.time = 2;
        const auto frame = [&] {
            runCommands([&](GpuCommandBuffer& commands) {
                GpuRenderPassDescriptor pass;
                pass.colorAttachments[0].texture = picture;
                r.encode(pass, commands, u);
            });
        };
        // Started once the renderer exists: its constructor is not in the first frame's figure.
        const bench::Meter bake;
        frame();
        const double bakeMs = bake.wallMs();
        const bench::Meter meter;
        for (int i = 0; i < frames; ++i)
            frame();
        bench::print("%-10s first frame %.1f ms; then %.2f ms of CPU a frame (%.2f ms wall)", c.name, bakeMs,
                     meter.cpuMs() / frames, meter.wallMs() / frames);
    }
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(overlayFrame, "overlay frames at 1920 x 1080, whole and kept: frost, mist and snow")
{
    const GPU& gpu = GPU::shared();
    ManualClock clock(10);
    struct Case {
        const char* name;
        float level;
        bool mist;
        float rate;
    };
    for (const Case& c : { Case { "snow only", 0, false, 1 }, Case { "frost and snow", 1.0f, false, 1 },
                           Case { "mist and snow", 1.0f, true, 1 }, Case { "frost only", 1.0f, false, 0 },
                           Case { "frost, snow lying", 1.0f, false, -1 } }) {
        // A rate below 0: a minute of snow that then stops, the last flakes gone.
        FrostView view(QSizeF(1920, 1080), nullptr,
                       FrostViewServices { .gpu = &gpu, .clock = &clock, .random = ParticleRandom::seeded(42), .loadAtlas = {} });
        // The settings must be in place before the first frame. A negative rate only tells this
        // case how to prepare the snow; the view itself is given 0.
        view.level = c.level;
        view.misty = c.mist;
        view.snowRate = std::max(c.rate, 0.0f);
        view.snowMelt = 0.04f;
        view.surfaces = { window(1, 100, 200, 400, 300), window(2, 700, 150, 500, 250), window(3, 1200, 600, 300, 200) };
        // Steps the snow directly, without drawing: 1800 steps of 1/30 s make the minute. With a
        // rate of -1 it snows at 1 here, and the next loop runs another minute at 0.
        for (int i = 0; i < 60 * 30; ++i)
            view.snow().step(1.0f / 30, std::abs(c.rate), 0.04f, view.surfaces);
        for (int i = 0; c.rate < 0 && i < 60 * 30; ++i)
            view.snow().step(1.0f / 30, 0, 0.04f, view.surfaces);
        auto whole = target(1920, 1080);
        const auto one = [&] {
            // The view reads this manual clock, so its time passes only here, by 1/30 s a frame
            // however long the frame really took.
            clock.advance(1.0 / 30);
            runCommands([&](GpuCommandBuffer& commands) {
                view.encodeFrame(GpuRenderPassDescriptor::clearing(whole, { 0, 0, 0, 0 }), commands);
            });
        };
        // Ten frames outside the meter, to keep one-time work out of the average.
        for (int i = 0; i < 10; ++i)
            one();
        // The view's counters run on from its making, so the figures printed are differences from
        // a reading taken just before the loop.
        const long composed = view.layerCompositions();
        const int frames = 90;
        const bench::Meter meter;
        for (int i = 0; i < frames; ++i)
            one();
        bench::print("overlay frame, %-17s %.2f ms of CPU, %.2f ms wall (%ld frost compositions in %d frames, %zu particle "
                     "vertices: %zu flakes, %d pile columns)",
                     c.name, meter.cpuMs() / frames, meter.wallMs() / frames, view.layerCompositions() - composed, frames,
                     view.snowRenderer().lastVertexCount(), view.snow().flakes().size(), pileColumns(view.snow()));

        // The same frames into a kept frame, redrawn where they changed (as the window draws
        // them), with what they would put into the window.
        auto kept = target(1920, 1080);
        // One list reused by the kept frames. Empty after a call, it means that frame changed
        // nothing and the window would have nothing to present.
        std::vector<GpuRegion> damage;
        std::size_t pixels = 0, regions = 0;
        int presented = 0;
        const auto keptOne = [&] {
            clock.advance(1.0 / 30);
            runCommands([&](GpuCommandBuffer& commands) { view.encodeKept(kept, commands, damage); });
        };
        // The kept texture is new, so its first filling is done before the meter starts.
        for (int i = 0; i < 10; ++i)
            keptOne();
        const long composedKept = view.layerCompositions();
        const long lyingKept = view.lyingDraws();
        const bench::Meter keptMeter;
        for (int i = 0; i < frames; ++i) {
            keptOne();
            // These two describe the latest frame alone and have to be added up after each one.
            pixels += view.lastDamagePixels();
            regions += view.lastDamageRegions();
            presented += damage.empty() ? 0 : 1;
        }
        // The averages are over all 90 frames, unchanged ones included. A full frame is 2,073,600
        // pixels, so 207,360 damaged pixels a frame print as 10%. The rectangles are divided as
        // integers: 200 over 90 frames shows 2.
        bench::print("kept frame,    %-17s %.2f ms of CPU, %.2f ms wall (%ld frost compositions, %ld of lying snow, %d of "
                     "%d frames changed, on average %.1f%% of the pixels in %zu rectangles)",
                     c.name, keptMeter.cpuMs() / frames, keptMeter.wallMs() / frames, view.layerCompositions() - composedKept,
                     view.lyingDraws() - lyingKept, presented, frames, 100.0 * double(pixels) / frames / (1920.0 * 1080.0),
                     regions / std::size_t(frames));
    }
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(coldReach, "the reach of the cold at 1920 x 1080: the first look reads the pattern back")
{
    ManualClock clock(100);
    for (bool mist : { false, true }) {
        FrostRenderer renderer(1920, 1080, 1.0, 21.0f, GPU::shared(), clock);
        FrostUniforms u;
        u.level = 1;
        u.style = mist ? 1 : 0;
        auto layer = target(1920, 1080);
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = layer;
        // The layer is drawn once before the reach is asked for, and has finished by the time this
        // returns.
        runCommands([&](GpuCommandBuffer& commands) { renderer.encode(pass, commands, u); });
        OverlayDamage area(QSize(1920, 1080));
        bench::Meter meter;
        bench::require(renderer.coverage(u, area), QStringLiteral("the reach is not known"));
        // Wall time, since a read back is spent largely waiting, which CPU time would not show.
        const double first = meter.wallMs();
        meter.restart();
        // Cleared so that the share printed below comes from the second look alone.
        area.clear();
        renderer.coverage(u, area);
        bench::print("%s first look %.1f ms (the pattern read back), then %.2f ms; %.0f%% of the tiles at level 1",
                     mist ? "mist" : "ice ", first, meter.wallMs(),
                     100.0 * double(area.markedTiles()) / double(area.columns() * area.rows()));
        for (const float level : { 1.0f, 1.5f }) {
            u.level = level;
            // A new area for each level: marks left from level 1.0 would otherwise count towards
            // 1.5. The test below skips the look altogether for mist.
            OverlayDamage glints(QSize(1920, 1080));
            if (!mist && renderer.coverage(u, glints, true))
                bench::print("ice glints at level %.1f: %.0f%% of the tiles", double(level),
                             100.0 * double(glints.markedTiles()) / double(glints.columns() * glints.rows()));
        }
    }
}

BENCH_CASE(fields, "a frame of each particle field on the CPU, a step and a write of its vertices, under a heavy load")
{
    std::vector<SnowSurface> surfaces;
    // Five columns by four rows: i = 7 is column 2, row 1, at x 1020, y 400. The last ends at 2400
    // x 1200, inside the field.
    for (int i = 0; i < 20; ++i)
        surfaces.push_back(edge(i + 1, QRectF(60 + (i % 5) * 480, 120 + (i / 5) * 280, 420, 240)));
    // The 21st edge, along the bottom of the field, with an id clear of 1 to 20.
    surfaces.push_back(edge(99, QRectF(800, 1360, 960, 80)));

    LeafField leaves(QSizeF(2560, 1440), LeafField::Style::leaves(), nullptr, ParticleRandom::seeded(1));
    LeafField petals(QSizeF(2560, 1440), LeafField::Style::petals(), nullptr, ParticleRandom::seeded(1));
    // 7200 steps, four minutes of falling, so that the measured frames start from a populated
    // field. Both styles share seed and surfaces, which keeps their costs comparable.
    for (int i = 0; i < 30 * 240; ++i) {
        leaves.step(1.0f / 30, 1, 3, surfaces);
        petals.step(1.0f / 30, 1, 3, surfaces);
    }
    const double leafCost = microsecondsPerFrame(leaves, 600, [&] { leaves.step(1.0f / 30, 1, 3, surfaces); });
    const double petalCost = microsecondsPerFrame(petals, 600, [&] { petals.step(1.0f / 30, 1, 3, surfaces); });

    FireflyField flies(QSizeF(2560, 1440), ParticleRandom::seeded(1));
    // Fireflies step at 1/15 s, here and in the measurement, so their cost is for a frame twice as
    // long as the others'.
    for (int i = 0; i < 15 * 90; ++i)
        flies.step(1.0f / 15, 3, surfaces);
    const double flyCost = microsecondsPerFrame(flies, 600, [&] { flies.step(1.0f / 15, 3, surfaces); });

    RainField rain(QSizeF(1440, 900), ParticleRandom::seeded(1));
    for (int i = 0; i < 30 * 30; ++i)
        rain.step(1.0f / 30, 1, 0);
    const double rainCost = microsecondsPerFrame(rain, 600, [&] { rain.step(1.0f / 30, 1, 0); });

    // The particle counts are read after the measured frames, so they are the load at the end of
    // the run.
    bench::print("field                                   particles  us of CPU a frame (step + vertices)");
    bench::print("leaves, 2560 x 1440, amount 3, 21 edges %9zu %10.1f", leaves.leaves().size(), leafCost);
    bench::print("petals, 2560 x 1440, amount 3, 21 edges %9zu %10.1f", petals.leaves().size(), petalCost);
    bench::print("fireflies, 2560 x 1440, amount 3        %9zu %10.1f", flies.flies().size(), flyCost);
    bench::print("rain, 1440 x 900, rate 1                %9zu %10.1f", rain.drops().size() + rain.runners().size(), rainCost);
}

BENCH_CASE(snowField, "the snow field's step in heavy snow at 1920 x 1080, 20 windows and a dock")
{
    const double w = 1920, h = 1080;
    SnowField field(QSizeF(w, h), ParticleRandom::seeded(5));
    std::vector<SnowSurface> surfaces;
    // A fixed seed keeps the layout the same from run to run. Tops lie between 60 and 880, so
    // windows 200 high stay above the bottom edge; one starting at 1420 and 700 wide reaches past
    // the right edge.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0, w - 500), y(60, h - 200), width(200, 700);
    for (int i = 0; i < 20; ++i) {
        surfaces.push_back(window(i + 1, x(rng), y(rng), width(rng)));
        surfaces.back().cornerRadius = 10;
    }
    SnowSurface dock = window(900, 400, h - 70, 1120, 70);
    dock.maxHeight = 20;
    dock.isDock = true;
    dock.cornerRadius = 16;
    surfaces.push_back(dock);
    // Thirty seconds of snow before the meter, so that the steps measured work on flakes and piles
    // already there.
    for (int i = 0; i < 900; ++i)
        field.step(1 / 30.0f, 3.0f, 0, surfaces);
    const int steps = 600;
    const bench::Meter stepping;
    for (int i = 0; i < steps; ++i)
        field.step(1 / 30.0f, 3.0f, 0, surfaces);
    const double stepUs = stepping.cpuMs() * 1000 / steps;
    std::vector<SnowVertex> buffer(std::size_t(field.vertexBound()));
    std::size_t written = 0;
    const bench::Meter writing;
    for (int i = 0; i < 100; ++i) {
        // The field is not stepped in this loop, so the bound stays put and the resize allocates
        // nothing more.
        buffer.resize(std::size_t(field.vertexBound()));
        SnowVertexWriter writer(buffer.data(), buffer.size());
        field.writeVertices(writer);
        written = writer.count();
    }
    // Times 10 turns the milliseconds of 100 writes into microseconds for one: 5 ms gives 50 us.
    // The bound is the room asked for, the count what was really written.
    bench::print("%.1f us of CPU a step (%zu flakes, %zu chunks); writeVertices %.1f us for %zu of %d vertices", stepUs,
                 field.flakes().size(), field.chunks().size(), writing.cpuMs() * 10, written, field.vertexBound());
}
