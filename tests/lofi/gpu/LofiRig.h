#pragma once

// A lofi renderer of a scene made up for a test: a painting of one colour (or one given),
// a script that draws what the test asks for, drawn offscreen into a bgra8Unorm target.

#include "shaders/GPU.h"
#include "lofi/LofiRenderer.h"
#include "platform/gpu/GpuTestSupport.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>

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
};

} // namespace lofitest
