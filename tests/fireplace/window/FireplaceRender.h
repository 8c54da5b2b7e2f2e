#pragma once

// Offline renders of the fireplace picture for the tests: the fireDraw pipeline made from
// the program's shader library alone, drawn into a texture of the panel's size.

#include "fireplace/FireRenderer.h"
#include "shaders/ShaderSource.h"

#include "platform/gpu/GpuTestSupport.h"

#include <QImage>

namespace firetest {

inline const GpuPipelinePtr& fireDrawPipeline()
{
    static const GpuPipelinePtr pipeline = [] {
        const GpuLibraryPtr library = gputest::library(std::string(ShaderSource::text()));
        return library ? gputest::pipeline(library, "fullscreenVertex", "fireDraw", { { PixelFormat::bgra8Unorm, BlendMode::none } })
                       : GpuPipelinePtr();
    }();
    return pipeline;
}

inline const GpuCommandQueuePtr& queue()
{
    static const GpuCommandQueuePtr made = gputest::device().makeCommandQueue();
    return made;
}

// The picture of one record, `scale` pixels per point, premultiplied, top row first.
inline QImage render(FireUniforms u, int scale = 1)
{
    const int w = 260 * scale, h = 200 * scale;
    u.sizePx = Float2 { float(w), float(h) };
    u.scale = float(scale);
    const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, w, h);
    const GpuCommandBufferPtr commands = queue()->commandBuffer();
    // Something to clear away: the pass must start transparent.
    GpuRenderPassDescriptor pass = GpuRenderPassDescriptor::clearing(target, ClearColor { 1, 0, 1, 1 });
    pass.colorAttachments[0].loadAction = LoadAction::load;
    FireRenderer::encode(pass, *commands, u, fireDrawPipeline());
    commands->commit();
    commands->waitUntilCompleted();
    return target->toImage();
}

// A lit fire of two full logs, burning steadily.
inline FireUniforms litFire()
{
    FireUniforms u;
    u.time = 12.3f;
    u.intensity = 0.85f;
    u.logs = 2;
    u.charAmt = 0.4f;
    u.lit = 1;
    u.pile = 6;
    u.topLog = 1;
    return u;
}

} // namespace firetest
