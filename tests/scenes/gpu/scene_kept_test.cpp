// Every scene of the catalogue, every effect on, drawn the cheap way (a kept frame drawn again
// where something moves, lean passes) and the plain way (the whole frame, every primitive
// through the general pass): frame after frame the two pictures agree within one level.
#include "GpuTestSupport.h"
#include "lofi/LofiRenderer.h"
#include "platform/Clock.h"
#include "scenes/LofiCatalog.h"
#include "shaders/GPU.h"

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int width = 960, height = 540;
constexpr float pointScale = 0.5f;   // a 1920 x 1080 screen drawn at half size
constexpr float dt = 1.0f / 24;

// The largest difference of any colour channel, and how many pixels differ by more than one.
struct Difference {
    int largest = 0;
    long long over = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const std::uint8_t*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i) {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(p[4 * i + c]) - int(q[4 * i + c])));
            d.largest = std::max(d.largest, worst);
            d.over += worst > 1;
        }
    }
    return d;
}

LofiOn everything(const LofiSpec& spec)
{
    LofiOn on;
    for (const auto& effect : spec.effects)
        on.ids.insert(effect.first);
    return on;
}

} // namespace

namespace {

// Draws the scene with every effect on, both ways, for six frames after four seconds of its
// life, at `width` x `height`, and compares each kept frame with the whole one. Returns the
// pixels drawn again after the first frame, and in `on` the effects it drew.
long long keptAgainstWhole(const LofiSpec& spec, int width, int height, float pointScale,
                           LofiOn* on = nullptr)
{
    const auto path = spec.imageURL();
    if (!path) {
        ADD_FAILURE() << "no painting";
        return 0;
    }
    const QImage painting(*path);
    // Two renderers whose scripts see the same random draws, made and stepped alike.
    Rnd::reset();
    auto plain = LofiRenderer::make(spec, painting);
    Rnd::reset();
    auto cheap = LofiRenderer::make(spec, painting);
    if (!plain || !cheap) {
        ADD_FAILURE() << "no renderer";
        return 0;
    }
    plain->leanPasses = false;
    plain->on = cheap->on = everything(spec);
    if (on)
        *on = cheap->on;
    // Four seconds of the scene's life first, so that its particles are about.
    float t = 0;
    const auto place = LofiRenderer::fill(plain->plateSize(), QSizeF(width, height), 0,
                                          plain->on.has(QStringLiteral("sway")));
    const float W = spec.pixel ? 320 : place.width, H = spec.pixel ? 180 : place.height;
    for (int i = 0; i < 96; ++i, t += dt) {
        const std::uint64_t state = Rnd::state();
        for (LofiRenderer* r : { plain.get(), cheap.get() }) {
            Rnd::reset(state);
            r->n.reset();
            r->a.reset();
            r->script->frame(r->n, r->a, W, H, t, dt, r->on);
        }
    }
    const GpuTexturePtr whole = gputest::target(PixelFormat::bgra8Unorm, width, height);
    const GpuTexturePtr kept = gputest::target(PixelFormat::bgra8Unorm, width, height);
    long long redrawn = 0;
    for (int i = 0; i < 6; ++i, t += dt) {
        const std::uint64_t state = Rnd::state();
        auto commands = GPU::shared().queue->commandBuffer();
        if (!plain->encode(GpuRenderPassDescriptor::clearing(whole, { 0, 0, 0, 0 }), commands,
                           QSize(width, height), pointScale, t, dt)) {
            ADD_FAILURE() << "frame " << i << " not drawn";
            return redrawn;
        }
        commands->commit();
        Rnd::reset(state);
        commands = GPU::shared().queue->commandBuffer();
        const auto rects = cheap->encodeKept(kept, commands, pointScale, t, dt);
        commands->commit();
        commands->waitUntilCompleted();
        if (!rects) {
            ADD_FAILURE() << "frame " << i << " not kept";
            return redrawn;
        }
        if (i > 0)
            for (const QRect& r : *rects)
                redrawn += (long long)r.width() * r.height();
        const Difference d = compare(kept->toImage(), whole->toImage());
        EXPECT_LE(d.largest, 1) << "frame " << i << ": " << d.over << " pixels differ by more";
    }
    return redrawn;
}

} // namespace

TEST(SceneKeptFrames, EveryScenesCheapFramesEqualItsPlainFrames)
{
    ManualClock wall(1.7e9);   // the scenes that show the time read this clock
    LofiClock::use(&wall);
    const auto catalogue = LofiCatalog::all();
    EXPECT_EQ(catalogue.size(), 24u);
    QStringList drawnWhole;
    for (const LofiSpec& spec : catalogue) {
        SCOPED_TRACE(spec.id.toStdString());
        LofiOn on;
        const long long redrawn = keptAgainstWhole(spec, width, height, pointScale, &on);
        // Drawn again only in part, unless the painting sways or the effects reach everywhere
        // (the lighthouse's beam sweeps the whole sky).
        if (!on.has(QStringLiteral("sway")) && redrawn >= 5LL * width * height)
            drawnWhole << spec.id;
    }
    LofiClock::use(nullptr);
    EXPECT_LE(drawnWhole.size(), 2) << "kept frames drawn whole: " << drawnWhole.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(drawnWhole.contains(QStringLiteral("study")) || drawnWhole.contains(QStringLiteral("market")));
}

// At full size an art pixel is six screen pixels: the pixel-art layers are composed over
// quads of paired art rows, and the kept frames still equal the whole ones.
TEST(SceneKeptFrames, PixelScenesAtFullSizeEqualTheirPlainFrames)
{
    ManualClock wall(1.7e9);
    LofiClock::use(&wall);
    int pixelScenes = 0;
    for (const LofiSpec& spec : LofiCatalog::all()) {
        // A swaying painting is never on whole pixels (the train's test below).
        if (!spec.pixel || everything(spec).has(QStringLiteral("sway")))
            continue;
        SCOPED_TRACE(spec.id.toStdString());
        ++pixelScenes;
        EXPECT_GT(keptAgainstWhole(spec, 1920, 1080, 1), 0);
    }
    LofiClock::use(nullptr);
    EXPECT_GE(pixelScenes, 4);
}

// The carriage's sway moves the train's painting by fractions of a pixel every frame; the cheap
// way draws it from columns filtered once. At full size, through the knocks and the slow
// rocking, each kept frame is the plain whole frame within one level, but for a handful of
// pixels (of two million) where the rasteriser's own filtering strays by two: it filters some
// tiles of the plain painting by another path.
TEST(SceneKeptFrames, TheTrainSwayingIsThePlainPictureAtEveryStep)
{
    const auto spec = LofiSpec::named(QStringLiteral("train"), LofiCatalog::all());
    ASSERT_TRUE(spec);
    const auto path = spec->imageURL();
    ASSERT_TRUE(path) << "no painting";
    const QImage painting(*path);
    auto plain = LofiRenderer::make(*spec, painting);
    auto cheap = LofiRenderer::make(*spec, painting);
    ASSERT_TRUE(plain && cheap);
    plain->leanPasses = false;
    plain->on.ids = cheap->on.ids = { QStringLiteral("sway") };
    constexpr int w = 1920, h = 1080;
    const GpuTexturePtr whole = gputest::target(PixelFormat::bgra8Unorm, w, h);
    const GpuTexturePtr kept = gputest::target(PixelFormat::bgra8Unorm, w, h);
    // A knock, its echo, between them, the rocking alone, and back to a sway seen before.
    const float times[] = { 0.4f, 0.01f, 0.05f, 0.1f, 0.15f, 0.19f, 0.7f, 1.0f, 2.45f, 0.4f };
    float lastSway = 1e9f;
    for (const float t : times) {
        const float sway = cheap->script->sway(t, cheap->on);
        SCOPED_TRACE("sway " + std::to_string(sway));
        auto commands = GPU::shared().queue->commandBuffer();
        ASSERT_TRUE(plain->encode(GpuRenderPassDescriptor::clearing(whole, { 0, 0, 0, 0 }), commands, QSize(w, h), 1,
                                  t, dt));
        commands->commit();
        commands = GPU::shared().queue->commandBuffer();
        const auto rects = cheap->encodeKept(kept, commands, 1, t, dt);
        commands->commit();
        commands->waitUntilCompleted();
        ASSERT_TRUE(rects);
        if (sway != lastSway) {
            ASSERT_EQ(rects->size(), 1u);
            EXPECT_EQ(rects->front(), QRect(0, 0, w, h));
        }
        lastSway = sway;
        const Difference d = compare(kept->toImage(), whole->toImage());
        EXPECT_LE(d.largest, 2);
        EXPECT_LE(d.over, 20) << "pixels differ by more than one level";
    }
}

// Pixel-art scenes drawn the economical way with the layers composed on the processor and by
// the rasteriser's passes: the same kept frames, frame after frame, to the level where art
// pixels lie on whole target pixels; where the train's sway moves them by fractions of a pixel
// the passes compose in one step with arithmetic of their own, within a level, and every art
// pixel lands where theirs does.
TEST(SceneKeptFrames, PixelLayersComposedOnTheProcessorAreThoseOfThePasses)
{
    ManualClock wall(1.7e9);
    LofiClock::use(&wall);
    constexpr int w = 960, h = 540;
    int scenes = 0;
    const struct {
        const char* id;
        int level;   // the largest difference allowed
    } cases[] = { { "aurora", 0 }, { "apartment", 0 }, { "greenhouse", 0 }, { "laundromat", 0 }, { "train", 1 } };
    for (const auto& [id, level] : cases) {
        SCOPED_TRACE(id);
        const auto spec = LofiSpec::named(QString::fromLatin1(id), LofiCatalog::all());
        ASSERT_TRUE(spec);
        const auto path = spec->imageURL();
        ASSERT_TRUE(path);
        const QImage painting(*path);
        Rnd::reset();
        auto passes = LofiRenderer::make(*spec, painting);
        Rnd::reset();
        auto processor = LofiRenderer::make(*spec, painting);
        ASSERT_TRUE(passes && processor);
        passes->layersOnProcessor = false;
        for (const auto& e : spec->effects)
            passes->on.ids.insert(e.first);
        processor->on = passes->on;
        const GpuTexturePtr a = gputest::target(PixelFormat::bgra8Unorm, w, h);
        const GpuTexturePtr b = gputest::target(PixelFormat::bgra8Unorm, w, h);
        float t = 3;
        long long redrawn = 0;
        for (int i = 0; i < 6; ++i, t += 1.0f / 24) {
            const std::uint64_t state = Rnd::state();
            auto commands = GPU::shared().queue->commandBuffer();
            const auto first = passes->encodeKept(a, commands, 0.5f, t, 1.0f / 24);
            commands->commit();
            Rnd::reset(state);
            commands = GPU::shared().queue->commandBuffer();
            const auto second = processor->encodeKept(b, commands, 0.5f, t, 1.0f / 24);
            commands->commit();
            commands->waitUntilCompleted();
            ASSERT_TRUE(first && second);
            EXPECT_EQ(*first, *second) << "frame " << i;
            if (i > 0)
                for (const QRect& r : *second)
                    redrawn += (long long)r.width() * r.height();
            const Difference d = compare(a->toImage(), b->toImage());
            EXPECT_LE(d.largest, level) << "frame " << i << ": " << d.over << " pixels differ by more than one";
        }
        EXPECT_GT(redrawn, 0);   // something moved, so kept frames were composed
        ++scenes;
    }
    LofiClock::use(nullptr);
    EXPECT_EQ(scenes, 5);
}
