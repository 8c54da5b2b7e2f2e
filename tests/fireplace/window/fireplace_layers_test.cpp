// The fireplace picture drawn in layers (FireLayers) against the single pass it stands
// for: the same picture to within one step of 8 bits, for every kind of state; the still
// parts drawn again only when what they show changes.
#include "FireplaceRender.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

using namespace firetest;

namespace {

QImage renderLayers(FireLayers& layers, FireUniforms u, int scale = 1, bool oneFrameBehind = false)
{
    const int w = 260 * scale, h = 200 * scale;
    u.sizePx = Float2 { float(w), float(h) };
    u.scale = float(scale);
    const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, w, h);
    const GpuCommandBufferPtr commands = queue()->commandBuffer();
    // Something to clear away: the picture must start transparent.
    GpuRenderPassDescriptor pass = GpuRenderPassDescriptor::clearing(target, ClearColor { 1, 0, 1, 1 });
    pass.colorAttachments[0].loadAction = LoadAction::load;
    if (oneFrameBehind)
        layers.encodeOneFrameBehind(pass, *commands, u);
    else
        layers.encode(pass, *commands, u);
    commands->commit();
    commands->waitUntilCompleted();
    return target->toImage();
}

struct Difference {
    int largest = 0;   // in steps of 8 bits, over all channels
    int pixels = 0;    // pixels that differ at all
    QPoint where;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int largest = std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                           std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
            if (largest > 0)
                ++d.pixels;
            if (largest > d.largest) {
                d.largest = largest;
                d.where = QPoint(x, y);
            }
        }
    return d;
}

} // namespace

TEST(FireLayers, DrawTheSinglePassPictureToWithinOneStep)
{
    struct Case {
        const char* name;
        FireUniforms u;
        int scale = 1;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, const std::function<void(FireUniforms&)>& change, int scale = 1) {
        FireUniforms u = litFire();
        change(u);
        cases.push_back({ name, u, scale });
    };
    add("lit fire", [](FireUniforms&) {});
    add("lit fire later", [](FireUniforms& u) { u.time = 731.77f; u.intensity = 0.6f; });
    add("lit fire, twice the pixels", [](FireUniforms& u) { u.time = 40.2f; }, 2);
    add("a flare", [](FireUniforms& u) { u.burst = 1; u.intensity = 0.5f; });
    add("three logs, the top one half burnt", [](FireUniforms& u) { u.logs = 3; u.topLog = 0.5f; u.charAmt = 0.9f; });
    add("one log burning low", [](FireUniforms& u) { u.logs = 1; u.topLog = 0.1f; u.intensity = 0.2f; u.smoke = 0.35f; });
    add("out", [](FireUniforms& u) { u.lit = 0; u.intensity = 0; u.smoke = 0; });
    add("just put out", [](FireUniforms& u) { u.lit = 0; u.intensity = 0; u.smoke = 1; u.burst = 0.5f; });
    add("out, no logs", [](FireUniforms& u) { u.lit = 0; u.intensity = 0; u.logs = 0; u.time = 3599.9f; });
    add("cold", [](FireUniforms& u) { u.cold = 0.3f; });
    add("frozen, out", [](FireUniforms& u) { u.cold = 1; u.lit = 0; u.intensity = 0; });
    add("half cold, twice the pixels", [](FireUniforms& u) { u.cold = 0.12f; }, 2);
    add("hover on the woodpile", [](FireUniforms& u) { u.hover = 1; });
    add("hover on the matchbox", [](FireUniforms& u) { u.hover = 2; u.cold = 0.6f; });
    add("hover on the fire", [](FireUniforms& u) { u.hover = 3; });
    add("a log dragged", [](FireUniforms& u) { u.dragKind = 1; u.dragPos = Float2 { 120, 60 }; });
    add("a log dragged at the edge", [](FireUniforms& u) { u.dragKind = 1; u.dragPos = Float2 { 10, 190 }; });
    add("a match dragged", [](FireUniforms& u) { u.dragKind = 2; u.dragPos = Float2 { 200, 120 }; });
    add("a burning match over the fire", [](FireUniforms& u) { u.dragKind = 2; u.matchLit = 1; u.dragPos = Float2 { 90, 80 }; });
    add("a burning match, twice the pixels", [](FireUniforms& u) { u.dragKind = 2; u.matchLit = 1; u.dragPos = Float2 { 30, 30 }; }, 2);

    FireLayers layers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage reference = render(c.u, c.scale);
        const QImage layered = renderLayers(layers, c.u, c.scale);
        const Difference d = compare(reference, layered);
        std::printf("%-40s %d pixels differ, by at most %d\n", c.name, d.pixels, d.largest);
        EXPECT_LE(d.largest, 1) << d.pixels << " pixels differ, the most at (" << d.where.x() << ", " << d.where.y() << ")";
        const QByteArray dir = qgetenv("VELMORA_LOOK_DIR");
        if (!dir.isEmpty()) {
            reference.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(c.name) + QStringLiteral(" single.png")));
            layered.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(c.name) + QStringLiteral(" layers.png")));
        }
    }
}

// The still parts are drawn for the first frame, then only when the size, the highlight
// of the woodpile or the matchbox, or the number of log ends changes; not for the
// firelight, the cold, the time or the fire's state.
TEST(FireLayers, DrawTheStillPartsAgainOnlyWhenTheyChange)
{
    FireLayers layers;
    FireUniforms u = litFire();
    renderLayers(layers, u);
    EXPECT_EQ(layers.stillDraws(), 2);   // the back and the front

    struct Step {
        const char* change;
        std::function<void(FireUniforms&)> apply;
        int scale;
        int redrawn;
    };
    const Step steps[] = {
        { "time, fire and cold", [](FireUniforms& f) { f.time += 5; f.intensity = 0.3f; f.burst = 0.7f; f.cold = 0.8f; f.charAmt = 0.9f; }, 1, 0 },
        { "put out", [](FireUniforms& f) { f.lit = 0; f.logs = 1; f.topLog = 0.2f; f.smoke = 1; }, 1, 0 },
        { "hover on the woodpile", [](FireUniforms& f) { f.hover = 1; }, 1, 1 },
        { "hover on the matchbox", [](FireUniforms& f) { f.hover = 2; }, 1, 1 },
        { "hover on the fire", [](FireUniforms& f) { f.hover = 3; }, 1, 1 },
        { "no hover", [](FireUniforms& f) { f.hover = 0; }, 1, 0 },
        { "twice the pixels", [](FireUniforms&) {}, 2, 2 },
        { "a log dragged", [](FireUniforms& f) { f.dragKind = 1; f.dragPos = Float2 { 100, 100 }; }, 2, 0 },
        { "three log ends", [](FireUniforms& f) { f.pile = 3; }, 2, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(u);
        const int before = layers.stillDraws();
        const QImage layered = renderLayers(layers, u, step.scale);
        EXPECT_EQ(layers.stillDraws() - before, step.redrawn);
        EXPECT_LE(compare(render(u, step.scale), layered).largest, 1);
    }
}

// Frame by frame in one pass: each frame shows the picture of the record before it, the
// first one and the first after a pause its own; every one within a step of the single
// pass of the record it shows, as the fire, the mouse and the size change.
TEST(FireLayers, OneFrameBehindShowsEachRecordAtTheNextFrame)
{
    struct Frame {
        const char* name;
        std::function<void(FireUniforms&)> change;
        int scale = 1;
        bool ownPicture = false;   // drawn in full: nothing of the moment before stands in
    };
    const Frame frames[] = {
        { "first", [](FireUniforms&) {}, 1, true },
        { "next", [](FireUniforms&) {} },
        { "a flare", [](FireUniforms& u) { u.burst = 1; } },
        { "a log picked up", [](FireUniforms& u) { u.dragKind = 1; u.dragPos = Float2 { 200, 50 }; u.hover = 0; } },
        { "the log carried", [](FireUniforms& u) { u.dragPos = Float2 { 150, 90 }; } },
        { "the log dropped, three logs", [](FireUniforms& u) { u.dragKind = 0; u.logs = 3; u.topLog = 1; } },
        { "hover on the matchbox, cold", [](FireUniforms& u) { u.hover = 2; u.cold = 0.5f; } },
        { "a burning match", [](FireUniforms& u) { u.dragKind = 2; u.matchLit = 1; u.dragPos = Float2 { 100, 100 }; } },
        { "put out", [](FireUniforms& u) { u.dragKind = 0; u.lit = 0; u.intensity = 0; u.smoke = 1; } },
        { "still out", [](FireUniforms&) {} },
        { "after a pause", [](FireUniforms& u) { u.time += 5; }, 1, true },
        { "next again", [](FireUniforms&) {} },
        { "twice the pixels", [](FireUniforms&) {}, 2, true },
        { "and on", [](FireUniforms& u) { u.lit = 1; u.intensity = 0.7f; }, 2 },
        { "the clock wraps", [](FireUniforms& u) { u.time = 0.01f; }, 2, true },
    };
    FireLayers layers;
    FireUniforms u = litFire();
    FireUniforms before = u;
    int beforeScale = 1;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        u.time += 1.0f / 30;
        frame.change(u);
        const QImage shown = renderLayers(layers, u, frame.scale, true);
        const QImage expected = frame.ownPicture ? render(u, frame.scale) : render(before, beforeScale);
        const Difference d = compare(expected, shown);
        EXPECT_LE(d.largest, 1) << d.pixels << " pixels differ, the most at (" << d.where.x() << ", " << d.where.y() << ")";
        before = u;
        beforeScale = frame.scale;
    }
}
