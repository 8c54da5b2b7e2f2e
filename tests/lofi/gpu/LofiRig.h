#pragma once

// A lofi renderer of a scene made up for a test: a painting of one colour (or one given),
// a script that draws what the test asks for, drawn offscreen into a bgra8Unorm target.

#include "shaders/GPU.h"
#include "lofi/LofiRenderer.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuTestSupport.h"

#include <QColor>
#include <QImage>

#include <QString>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lofitest {

using Draw = std::function<void(Sketch& n, Sketch& a, float W, float H)>;

class ProbeScript final : public LofiScript {
public:
    explicit ProbeScript(Draw draw) : draw_(std::move(draw)) {}
    void frame(Sketch& n, Sketch& a, float W, float H, float, float dt, const LofiOn&) override
    {
        ++frames;
        lastW = W;
        lastH = H;
        lastDt = dt;
        flags->zap = true;
        flags->fireOn = true;
        if (draw_)
            draw_(n, a, W, H);
    }
    float sway(float, const LofiOn&) override
    {
        ++sways;
        return swayValue;
    }

    int frames = 0;
    int sways = 0;
    float swayValue = 0;
    float lastW = 0, lastH = 0, lastDt = 0;

private:
    Draw draw_;
};

inline QImage plainPainting(int w, int h, QColor colour = QColor(51, 51, 51))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A painting whose neighbouring texels differ in every channel, by steps large and small, so
// that a texel or a weight off by a 256th of a texel shows, and a blend meets every level.
inline QImage busyPainting(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, ((x ^ y) * 29) % 256));
    return image;
}

// How two pictures of one size differ: the largest difference of a colour channel, how many
// pixels differ, and the first of those that differ most.
struct Difference {
    int largest = 0;
    int over = 0;
    QString first;
};

inline Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int worst = std::max({ std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                         std::abs(p.blue() - q.blue()) });
            if (worst > d.largest)
                d.first = QStringLiteral("%1,%2: %3 %4 %5 vs %6 %7 %8")
                              .arg(x).arg(y).arg(p.red()).arg(p.green()).arg(p.blue()).arg(q.red()).arg(q.green()).arg(q.blue());
            d.largest = std::max(d.largest, worst);
            d.over += worst > 0;
        }
    return d;
}

// A target kept frames are drawn into: it is read as a texture when drawn again.
inline GpuTexturePtr keptTarget(int w, int h)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, w, h);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    return GPU::shared().device->makeTexture(descriptor);
}

struct Rig {
    std::unique_ptr<LofiRenderer> renderer;
    GpuTexturePtr target;

    Rig(const QImage& painting, Draw draw, bool pixel = false, std::vector<LofiMask> masks = {}, QString atlas = {})
    {
        LofiSpec spec;
        spec.id = QStringLiteral("probe");
        spec.pixel = pixel;
        spec.masks = std::move(masks);
        spec.atlas = std::move(atlas);
        spec.make = [draw] { return std::make_unique<ProbeScript>(draw); };
        renderer = LofiRenderer::make(spec, painting);
    }

    ProbeScript& script() { return static_cast<ProbeScript&>(*renderer->script); }

    // One frame into a fresh target of the size, run to completion.
    QImage render(int w, int h, float pointScale = 1, float time = 1, float dt = 1.0f / 24)
    {
        target = gputest::target(PixelFormat::bgra8Unorm, w, h);
        auto commands = GPU::shared().queue->commandBuffer();
        const bool drawn = renderer->encode(GpuRenderPassDescriptor::clearing(target, { 0, 0, 0, 0 }), commands,
                                            QSize(w, h), pointScale, time, dt);
        EXPECT_TRUE(drawn);
        commands->commit();
        commands->waitUntilCompleted();
        return target->toImage();
    }

    // One kept frame into `kept` (drawn again only where it changed), run to completion; the
    // rectangles drawn, none when it could not be.
    std::optional<std::vector<QRect>> renderKept(const GpuTexturePtr& kept, float time, float dt = 1.0f / 24)
    {
        auto commands = GPU::shared().queue->commandBuffer();
        auto rects = renderer->encodeKept(kept, commands, 1, time, dt);
        commands->commit();
        commands->waitUntilCompleted();
        return rects;
    }
};

// A window on the test display with a GPU surface for a view to draw into; hidden when done.
struct ShownWindow {
    QWindow window;
    GpuSurface surface;

    ShownWindow(int w, int h) : surface(*GPU::shared().device, &window)
    {
        window.resize(w, h);
        window.show();
    }
    ~ShownWindow() { window.hide(); }
    // Whether the window came on the screen (waited for).
    bool exposed()
    {
        return gputest::spinUntil([&] { return window.isExposed(); });
    }
};

// The same scene three times: drawn the plain way (no cheap passes), the lean way (the
// processor's shortcuts where they apply), and as kept frames; each picture is compared with
// the plain one.
struct Rigs {
    Rig plain, lean, kept;

    Rigs(const QImage& painting, const Draw& draw, bool pixel = false, const std::vector<LofiMask>& masks = {})
        : plain(painting, draw, pixel, masks), lean(painting, draw, pixel, masks), kept(painting, draw, pixel, masks)
    {
        if (plain.renderer)
            plain.renderer->leanPasses = false;
    }
    bool made() const { return plain.renderer && lean.renderer && kept.renderer; }
};

} // namespace lofitest
