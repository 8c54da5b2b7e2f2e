// The pixel-art layers composed on the processor: the rasteriser's own blending of a layer
// over the painting and of a screened one over that, value for value, each art pixel over its
// cell of the target.
#include "LofiRig.h"
#include "lofi/LofiLayerCompose.h"

#include <array>
#include <cstdlib>

using namespace lofitest;

namespace {

constexpr int side = 256;

// A layer texture of `side` x `side` texels, R, G, B, A bytes.
GpuTexturePtr layerTexture(const std::vector<std::uint8_t>& rgba)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, side, side);
    descriptor.usage = textureUsageShaderRead;
    GpuTexturePtr texture = GPU::shared().device->makeTexture(descriptor);
    texture->replace({ 0, 0, side, side }, 0, rgba.data(), side * 4);
    return texture;
}

// A whole layer composed by the rasteriser over `frame` with the pipeline's blending.
void composeOnGpu(const GpuCommandBufferPtr& commands, const GpuTexturePtr& frame, const GpuPipelinePtr& pipeline,
                  const GpuTexturePtr& layer)
{
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { frame, LoadAction::load, StoreAction::store, {} };
    auto encoder = commands->makeRenderEncoder(pass);
    ASSERT_TRUE(encoder);
    const Float4 rect { 0, 0, float(side), float(side) };
    encoder->setPipelineState(pipeline);
    encoder->setFragmentBytes(rect, 0);
    encoder->setVertexBytes(Float2 { float(side), float(side) }, 1);
    encoder->setVertexBytes(rect, 2);
    encoder->setVertexBytes(rect, 0);
    encoder->setFragmentTexture(layer, 0);
    encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
}

struct Texels {
    const char* name;
    // The painting's B, G, R and each layer's R, G, B, A at texel (x, y); layer colours are
    // premultiplied (no channel above its alpha).
    std::array<int, 3> (*painting)(int x, int y);
    std::array<int, 4> (*over)(int x, int y);
    std::array<int, 4> (*screen)(int x, int y);
};

} // namespace

// Every pairing of a painting value with an over layer's alpha (and with a screened value
// under every other), through both blends: the processor's arithmetic is the rasteriser's.
TEST(LofiLayerCompose, BlendsValueForValueAsTheRasteriser)
{
    const Texels cases[] = {
        { "painting across, alpha down",
          [](int x, int y) { return std::array<int, 3> { x, 255 - x, (x * 7 + y) % 256 }; },
          [](int x, int y) { return std::array<int, 4> { y * x / 255, 0, y / 2, y }; },
          [](int x, int y) { return std::array<int, 4> { y, (x + y) / 2, 255 - y, 255 }; } },
        { "layers alone and clear",
          [](int x, int y) { return std::array<int, 3> { y, x, 128 }; },
          [](int x, int y) { return std::array<int, 4> { x < 128 ? 0 : y / 3, 0, 0, x < 128 ? 0 : y }; },
          [](int x, int y) { return std::array<int, 4> { y < 128 ? 0 : x, y < 128 ? 0 : 255 - x, 0, 0 }; } },
    };
    for (const Texels& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> painting(std::size_t(side) * side);
        std::vector<std::uint8_t> over(std::size_t(side) * side * 4), screen(over.size());
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::size_t i = std::size_t(y) * side + std::size_t(x);
                const auto p = c.painting(x, y);
                painting[i] = 0xff000000u | std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
                const auto n = c.over(x, y), a = c.screen(x, y);
                for (int k = 0; k < 4; ++k) {
                    over[4 * i + std::size_t(k)] = std::uint8_t(n[std::size_t(k)]);
                    screen[4 * i + std::size_t(k)] = std::uint8_t(a[std::size_t(k)]);
                }
            }
        const GpuTexturePtr frame = gputest::target(PixelFormat::bgra8Unorm, side, side);
        frame->replace({ 0, 0, side, side }, 0, painting.data(), side * 4);
        auto commands = GPU::shared().queue->commandBuffer();
        composeOnGpu(commands, frame, GPU::shared().lofiComposeOver, layerTexture(over));
        composeOnGpu(commands, frame, GPU::shared().lofiComposeScreen, layerTexture(screen));
        commands->commit();
        commands->waitUntilCompleted();
        std::vector<std::uint32_t> drawn(painting.size()), composed(painting.size(), 0);
        frame->getBytes(drawn.data(), side * 4, { 0, 0, side, side });
        // Two rectangles that meet, the second not starting on a multiple of the vector width.
        for (const QRect& r : { QRect(0, 0, side, 100), QRect(3, 100, side - 3, side - 100), QRect(0, 100, 3, side - 100) })
            LofiLayerCompose::compose(painting.data(), side, over.data(), screen.data(), side, side,
                                      { 0, 0, float(side), float(side) }, r,
                                      composed.data() + std::size_t(r.y()) * side + std::size_t(r.x()), side);
        long long differ = 0;
        int first = -1;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if ((drawn[i] | 0xff000000u) != composed[i]) {
                ++differ;
                if (first < 0)
                    first = int(i);
            }
        EXPECT_EQ(differ, 0) << "first at " << first % side << "," << first / side << ": drawn " << std::hex
                             << (first < 0 ? 0 : drawn[std::size_t(first)]) << " composed "
                             << (first < 0 ? 0 : composed[std::size_t(first)]);
        // The one pixel's function agrees with the rows'.
        for (int i : { 0, 300, 40000, 65535 })
            EXPECT_EQ(LofiLayerCompose::pixel(painting[std::size_t(i)], &over[std::size_t(i) * 4],
                                              &screen[std::size_t(i) * 4]),
                      composed[std::size_t(i)]);
    }
}

// Art pixels spread over cells of whole target pixels from an origin: each lands on its own
// block of the target, and nothing outside the rectangle is written.
TEST(LofiLayerCompose, EachArtPixelCoversItsCellOfTheTarget)
{
    constexpr int artW = 4, artH = 3, w = 40, h = 30;
    const QPoint origin(2, 1);
    const QSize cell(6, 5);
    const LofiLayerCompose::Place place { 2, 1, 6.0f * artW, 5.0f * artH };
    std::vector<std::uint8_t> over(artW * artH * 4, 0), screen(over.size(), 0);
    // Art pixel (x, y) screens a blue of its own number.
    for (int i = 0; i < artW * artH; ++i)
        screen[std::size_t(i) * 4 + 2] = std::uint8_t(10 * (i + 1));
    std::vector<std::uint32_t> painting(std::size_t(w) * h, 0xff000000u), out(painting.size(), 0x12345678u);
    const QRect rect(3, 2, 20, 13);
    LofiLayerCompose::compose(painting.data(), w, over.data(), screen.data(), artW, artH, place, rect,
                              out.data() + std::size_t(rect.y()) * w + std::size_t(rect.x()), w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = out[std::size_t(y) * w + std::size_t(x)];
            if (!rect.contains(x, y)) {
                EXPECT_EQ(v, 0x12345678u) << x << "," << y;
                continue;
            }
            const int ax = (x - origin.x()) / cell.width(), ay = (y - origin.y()) / cell.height();
            EXPECT_EQ(v, 0xff000000u | std::uint32_t(10 * (ay * artW + ax + 1))) << x << "," << y;
        }
}
