// The render test reads its targets back premultiplied, with their alpha, red and blue in
// place; the fireplace picture laid over its ground shows flames, not wrapped colours.
#include "devmodes/ShotKit.h"

#include "fireplace/FireRenderer.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuTexture.h"
#include "shaders/GPU.h"
#include "GpuTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(RenderTestReadBack, KeepsPremultipliedAlphaAndChannelOrder)
{
    const GPU& gpu = GPU::shared();
    const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 8, 4);
    gputest::runPass(gpu.queue, GpuRenderPassDescriptor::clearing(target, {0.5, 0, 0.25, 0.5}), [](GpuRenderEncoder&) {});
    const QImage picture = RenderTest::image(target);
    ASSERT_EQ(picture.size(), QSize(8, 4));
    ASSERT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb p = picture.pixel(7, 3);
    EXPECT_NEAR(qRed(p), 128, 1);
    EXPECT_EQ(qGreen(p), 0);
    EXPECT_NEAR(qBlue(p), 64, 1);
    EXPECT_NEAR(qAlpha(p), 128, 1);
}

TEST(RenderTestReadBack, FireplaceOverItsGroundHasNoWrappedColours)
{
    const GPU& gpu = GPU::shared();
    const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 520, 400);
    FireUniforms u;
    u.sizePx = {520, 400};
    u.scale = 2;
    u.time = 1.7f;
    u.pile = 6;
    u.topLog = 0.7f;
    u.intensity = 1;
    u.logs = 3;
    u.charAmt = 0.4f;
    u.lit = 1;
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    auto commands = gpu.queue->commandBuffer();
    FireRenderer::encode(pass, *commands, u);
    commands->commit();
    commands->waitUntilCompleted();

    const QImage shot = RenderTest::composite(RenderTest::filled(520, 400, QColor::fromRgbF(0.09f, 0.11f, 0.17f)),
                                              RenderTest::image(target));
    // Flames are warm: nowhere is blue the strongest channel by far while red is weak, as
    // it is where added light wraps past white.
    int flame = 0, wrapped = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) > 150)
                ++flame;
            if (qBlue(p) > 150 && qRed(p) < 100)
                ++wrapped;
        }
    EXPECT_GT(flame, 200);
    EXPECT_EQ(wrapped, 0);
}
