#pragma once

// Small helpers of the GPU tests: targets, pipelines from test sources, one pass run to
// completion, and pixels read back.

#include "platform/gpu/Gpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gputest {

inline GpuDevice& device()
{
    QString why;
    GpuDevice* device = GpuDevice::systemDefault(&why);
    if (!device)
        ADD_FAILURE() << "no GPU device: " << why.toStdString();
    return *device;
}

inline GpuTexturePtr target(PixelFormat format, int width, int height)
{
    auto descriptor = GpuTextureDescriptor::texture2D(format, width, height);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    return device().makeTexture(descriptor);
}

inline GpuLibraryPtr library(const std::string& source)
{
    QString error;
    auto made = device().makeLibrary(source, &error);
    EXPECT_TRUE(made) << error.toStdString();
    return made;
}

inline GpuPipelinePtr pipeline(const GpuLibraryPtr& library, const std::string& vertex, const std::string& fragment,
                               std::vector<GpuColorAttachmentFormat> formats, QString* error = nullptr)
{
    GpuPipelineDescriptor descriptor;
    descriptor.vertexFunction = makeFunction(library, vertex);
    descriptor.fragmentFunction = makeFunction(library, fragment);
    descriptor.colorAttachments = std::move(formats);
    QString message;
    auto made = device().makePipelineState(descriptor, &message);
    if (error)
        *error = message;
    else
        EXPECT_TRUE(made) << message.toStdString();
    return made;
}

// Encodes one pass with `draw`, commits and waits.
inline void runPass(const GpuCommandQueuePtr& queue, const GpuRenderPassDescriptor& pass,
                    const std::function<void(GpuRenderEncoder&)>& draw)
{
    auto commands = queue->commandBuffer();
    auto encoder = commands->makeRenderEncoder(pass);
    ASSERT_TRUE(encoder);
    draw(*encoder);
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
}

// Processes events until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A full-screen triangle and the VOut record, for test sources that stand alone.
inline const std::string prelude = R"(
struct VOut { vec4 position; };
VOut cover(int v, int i)
{
    vec2 p = vec2(float((v << 1) & 2), float(v & 2));
    return VOut(vec4(p * 2.0 - 1.0, 0.0, 1.0));
}
)";

} // namespace gputest
