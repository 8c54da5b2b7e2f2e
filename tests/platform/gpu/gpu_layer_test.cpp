#include "platform/gpu/Gpu.h"

// The layer's public headers keep OpenGL out of everything above the platform layer.
#if defined(GL_VERSION_1_1) || defined(__gl_h_) || defined(__gl3_h_) || defined(QOPENGLCONTEXT_H)
#error "a public GPU header pulled in OpenGL"
#endif

#include "GpuTestSupport.h"

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <malloc.h>
#include <thread>

using namespace gputest;

namespace {

// One value per fragment, from bytes at fragment buffer 0.
const std::string solidSource = prelude + R"(
#ifdef ENTRY_solid
layout(std140) uniform Solid_f0 { vec4 solidColour; };
vec4 solid() { return solidColour; }
#endif
)";

} // namespace

TEST(GpuDevice, OneOpenGL33CoreContext)
{
    GpuDevice& d = device();
    EXPECT_EQ(&d, GpuDevice::systemDefault());
    EXPECT_FALSE(d.rendererName().isEmpty());
    const QSurfaceFormat format = GpuDevice::surfaceFormat();
    EXPECT_EQ(format.version(), qMakePair(3, 3));
    EXPECT_EQ(format.profile(), QSurfaceFormat::CoreProfile);
    EXPECT_EQ(format.swapInterval(), 0);
    EXPECT_EQ(format.alphaBufferSize(), 8);
}

TEST(GpuDeviceDeathTest, UseOffTheMainThreadStops)
{
    EXPECT_DEATH(
        {
            std::thread other([] { GpuDevice::systemDefault(); });
            other.join();
        },
        "off the main thread");
    GpuDevice& d = device();
    EXPECT_DEATH(
        {
            std::thread other([&d] { d.makeBuffer(16); });
            other.join();
        },
        "off the main thread");
}

// Every format keeps what is uploaded, whole and in a region, top row first.
TEST(GpuTexture, UploadAndReadBackEveryFormat)
{
    for (PixelFormat format :
         { PixelFormat::r8Unorm, PixelFormat::rgba8Unorm, PixelFormat::bgra8Unorm, PixelFormat::rgba16Float, PixelFormat::r16Float }) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::size_t pixel = bytesPerPixel(format);
        const int w = 5, h = 3;
        std::vector<std::uint8_t> bytes(pixel * w * h);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        if (format == PixelFormat::rgba16Float)   // whole half floats: 1, 2, 3...
            for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
                const std::uint16_t half = static_cast<std::uint16_t>(0x3c00 + (i << 6));
                std::memcpy(&bytes[i * 2], &half, 2);
            }
        auto texture = device().makeTexture(GpuTextureDescriptor::texture2D(format, w, h));
        ASSERT_TRUE(texture);
        texture->replace({ 0, 0, w, h }, 0, bytes.data(), pixel * w);
        std::vector<std::uint8_t> back(bytes.size());
        texture->getBytes(back.data(), pixel * w, { 0, 0, w, h });
        EXPECT_EQ(back, bytes);

        // A 2 x 2 region at (2, 1) replaced and read back alone.
        std::vector<std::uint8_t> patch(pixel * 4, 0x5a);
        texture->replace({ 2, 1, 2, 2 }, 0, patch.data(), pixel * 2);
        std::vector<std::uint8_t> region(pixel * 4);
        texture->getBytes(region.data(), pixel * 2, { 2, 1, 2, 2 });
        EXPECT_EQ(region, patch);
        texture->getBytes(back.data(), pixel * w, { 0, 0, w, h });
        EXPECT_EQ(back[0], bytes[0]);   // row 0 untouched
    }
}

// A region read lands texel for texel where the whole read has it, row by row at the
// caller's stride, and leaves the bytes between its rows alone; on a mipmapped texture too,
// and from a level other than the base.
TEST(GpuTexture, RegionsReadAtAStrideMatchTheWholeRead)
{
    struct Case {
        GpuRegion region;
        int level;
    };
    const Case cases[] = {
        { { 0, 0, 1, 1 }, 0 }, { { 6, 4, 3, 2 }, 0 }, { { 1, 5, 8, 1 }, 0 }, { { 8, 0, 1, 6 }, 0 },
        { { 0, 0, 9, 6 }, 0 }, { { 1, 1, 3, 2 }, 1 },
    };
    for (PixelFormat format :
         { PixelFormat::r8Unorm, PixelFormat::rgba8Unorm, PixelFormat::bgra8Unorm, PixelFormat::rgba16Float, PixelFormat::r16Float }) {
        const std::size_t pixel = bytesPerPixel(format);
        const int w = 9, h = 6;
        auto texture = device().makeTexture(GpuTextureDescriptor::texture2D(format, w, h, true));
        ASSERT_TRUE(texture);
        for (int level = 0; level < 2; ++level) {
            const int lw = std::max(1, w >> level), lh = std::max(1, h >> level);
            std::vector<std::uint8_t> bytes(pixel * std::size_t(lw * lh));
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 13 + 5 + level * 71);
            if (format == PixelFormat::rgba16Float || format == PixelFormat::r16Float)   // finite halves, all different
                for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
                    const std::uint16_t half = static_cast<std::uint16_t>(0x3c00 + (i << 4) + level);
                    std::memcpy(&bytes[i * 2], &half, 2);
                }
            texture->replace({ 0, 0, lw, lh }, level, bytes.data(), pixel * std::size_t(lw));
            // The level comes back as it was sent: the texel's size and channels as the CPU
            // sees them.
            std::vector<std::uint8_t> back(bytes.size(), 0xee);
            texture->getBytes(back.data(), pixel * std::size_t(lw), { 0, 0, lw, lh }, level);
            ASSERT_EQ(back, bytes) << "format " << static_cast<int>(format) << " level " << level;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << " region " << c.region.x << ","
                                            << c.region.y << " " << c.region.width << "x" << c.region.height
                                            << " level " << c.level);
            const int lw = std::max(1, w >> c.level), lh = std::max(1, h >> c.level);
            std::vector<std::uint8_t> whole(pixel * std::size_t(lw * lh));
            texture->getBytes(whole.data(), pixel * std::size_t(lw), { 0, 0, lw, lh }, c.level);
            const std::size_t stride = pixel * std::size_t(c.region.width + 3);
            std::vector<std::uint8_t> got(stride * std::size_t(c.region.height), 0xee);
            texture->getBytes(got.data(), stride, c.region, c.level);
            for (int y = 0; y < c.region.height; ++y)
                for (std::size_t b = 0; b < stride; ++b) {
                    const std::size_t inRow = pixel * std::size_t(c.region.width);
                    const std::uint8_t want = b < inRow
                        ? whole[(std::size_t(c.region.y + y) * std::size_t(lw) + std::size_t(c.region.x)) * pixel + b]
                        : std::uint8_t(0xee);
                    ASSERT_EQ(got[std::size_t(y) * stride + b], want) << "row " << y << " byte " << b;
                }
        }
    }
}

TEST(GpuTexture, PicturesComeBackInTheirOwnByteOrder)
{
    const std::uint8_t rgba[4] = { 200, 100, 50, 255 };
    const std::uint8_t bgra[4] = { 50, 100, 200, 255 };
    auto a = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 1, 1));
    auto b = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 1, 1));
    a->replace({ 0, 0, 1, 1 }, 0, rgba, 4);
    b->replace({ 0, 0, 1, 1 }, 0, bgra, 4);
    EXPECT_EQ(a->toImage().pixel(0, 0), qRgba(200, 100, 50, 255));
    EXPECT_EQ(b->toImage().pixel(0, 0), qRgba(200, 100, 50, 255));
    EXPECT_EQ(a->toImage().format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(b->toImage().format(), QImage::Format_ARGB32_Premultiplied);
    const auto floats = b->readFloats();   // red, green, blue, alpha whatever the byte order
    ASSERT_EQ(floats.size(), 4u);
    EXPECT_NEAR(floats[0], 200 / 255.0, 1e-6);
    EXPECT_NEAR(floats[2], 50 / 255.0, 1e-6);
}

TEST(GpuTexture, RefusesImpossibleSizes)
{
    EXPECT_FALSE(device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 0, 4)));
    auto d = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 4, 4);
    d.mipmapLevelCount = 4;   // 4, 2, 1 is the whole chain
    EXPECT_FALSE(device().makeTexture(d));
    EXPECT_EQ(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 8, 3, true).mipmapLevelCount, 4);
}

// Row 0 is the top for fragment positions, for clip space and for texture coordinates.
TEST(GpuOrientation, RowZeroIsTheTopEverywhere)
{
    const std::string source = prelude + R"(
// The top quarter of clip space in GL's y direction: clip y -1 to -0.5.
VOut topQuarter(int v, int i)
{
    vec2 c = vec2(float(v & 1), float((v >> 1) & 1));
    return VOut(vec4(c.x * 2.0 - 1.0, -1.0 + c.y * 0.5, 0.0, 1.0));
}
vec4 white() { return vec4(1.0); }
#ifdef STAGE_FRAGMENT
vec4 firstRows() { return gl_FragCoord.y < 2.0 ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#ifdef ENTRY_sampleTop
uniform sampler2D picture_f0_nearest;
vec4 sampleTop() { return texture(picture_f0_nearest, vec2(0.5, 0.01)); }
#endif
)";
    auto lib = library(source);
    auto queue = device().makeCommandQueue();
    const int w = 4, h = 8;
    auto columnOf = [&](const GpuTexturePtr& t) {
        const QImage image = t->toImage();
        std::vector<int> rows;
        for (int y = 0; y < h; ++y)
            rows.push_back(qRed(image.pixel(1, y)) > 128 ? 1 : 0);
        return rows;
    };

    auto t1 = target(PixelFormat::rgba8Unorm, w, h);
    auto p1 = pipeline(lib, "cover", "firstRows", { { PixelFormat::rgba8Unorm } });
    runPass(queue, GpuRenderPassDescriptor::clearing(t1, {}), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p1);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    EXPECT_EQ(columnOf(t1), (std::vector<int> { 1, 1, 0, 0, 0, 0, 0, 0 }));

    auto t2 = target(PixelFormat::rgba8Unorm, w, h);
    auto p2 = pipeline(lib, "topQuarter", "white", { { PixelFormat::rgba8Unorm } });
    runPass(queue, GpuRenderPassDescriptor::clearing(t2, {}), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p2);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    EXPECT_EQ(columnOf(t2), (std::vector<int> { 1, 1, 0, 0, 0, 0, 0, 0 }));

    // A picture uploaded red on row 0 and blue below reads red at the top.
    std::vector<std::uint8_t> picture(4 * 2 * 2, 0);
    for (int x = 0; x < 2; ++x) {
        picture[std::size_t(x) * 4 + 0] = 255;
        picture[std::size_t(8 + x * 4 + 2)] = 255;
        picture[std::size_t(x) * 4 + 3] = picture[std::size_t(8 + x * 4 + 3)] = 255;
    }
    auto source2 = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 2, 2));
    source2->replace({ 0, 0, 2, 2 }, 0, picture.data(), 8);
    auto t3 = target(PixelFormat::rgba8Unorm, 1, 1);
    auto p3 = pipeline(lib, "cover", "sampleTop", { { PixelFormat::rgba8Unorm } });
    runPass(queue, GpuRenderPassDescriptor::clearing(t3, {}), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p3);
        e.setFragmentTexture(source2, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    EXPECT_EQ(t3->toImage().pixel(0, 0), qRgba(255, 0, 0, 255));
}

// The three blend modes (and none) on known colours, premultiplied.
TEST(GpuBlend, ModesGiveTheirTableResults)
{
    auto lib = library(solidSource);
    auto queue = device().makeCommandQueue();
    const Float4 src { 0.3f, 0.1f, 0.2f, 0.4f };
    const ClearColor dst { 0.2, 0.4, 0.6, 0.5 };
    struct Case {
        BlendMode mode;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        { BlendMode::none, { 0.3f, 0.1f, 0.2f, 0.4f } },
        // src + dst (1 - src.a)
        { BlendMode::over, { 0.3f + 0.2f * 0.6f, 0.1f + 0.4f * 0.6f, 0.2f + 0.6f * 0.6f, 0.4f + 0.5f * 0.6f } },
        // colour: src (1 - dst) + dst; alpha: dst kept
        { BlendMode::screen, { 0.3f * 0.8f + 0.2f, 0.1f * 0.6f + 0.4f, 0.2f * 0.4f + 0.6f, 0.5f } },
        { BlendMode::add, { 0.5f, 0.5f, 0.8f, 0.9f } },
    };
    for (PixelFormat format : { PixelFormat::rgba16Float, PixelFormat::rgba8Unorm, PixelFormat::bgra8Unorm }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " mode " << int(c.mode));
            auto t = target(format, 2, 2);
            auto p = pipeline(lib, "cover", "solid", { { format, c.mode } });
            runPass(queue, GpuRenderPassDescriptor::clearing(t, dst), [&](GpuRenderEncoder& e) {
                e.setPipelineState(p);
                e.setFragmentBytes(src, 0);
                e.drawPrimitives(PrimitiveType::triangle, 0, 3);
            });
            const auto got = t->readFloats();
            const double tolerance = format == PixelFormat::rgba16Float ? 1e-3 : 1.0 / 255;
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[std::size_t(i)], c.expected[std::size_t(i)], tolerance) << "channel " << i;
        }
    }
}

TEST(GpuBlend, AddOnAnR8TargetSaturates)
{
    auto lib = library(solidSource);
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::r8Unorm, 2, 2);
    auto p = pipeline(lib, "cover", "solid", { { PixelFormat::r8Unorm, BlendMode::add } });
    runPass(queue, GpuRenderPassDescriptor::clearing(t, { 0.25, 0, 0, 0 }), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p);
        e.setFragmentBytes(Float4 { 0.5f, 0, 0, 0 }, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);   // 0.75
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);   // 1.25, kept at 1
    });
    EXPECT_EQ(t->readFloats()[0], 1.0f);
}

TEST(GpuPass, WorkFinishedPartWayKeepsItsOrderAndBindings)
{
    // Finishing what is drawn may come anywhere in a pass: every draw still lands once, in
    // order, with the bindings set before the finish.
    auto lib = library(solidSource);
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba16Float, 2, 2);
    auto add = pipeline(lib, "cover", "solid", { { PixelFormat::rgba16Float, BlendMode::add } });
    auto none = pipeline(lib, "cover", "solid", { { PixelFormat::rgba16Float, BlendMode::none } });
    runPass(queue, GpuRenderPassDescriptor::clearing(t, { 0.25, 0, 0, 0 }), [&](GpuRenderEncoder& e) {
        e.finishDrawn();
        e.setPipelineState(add);
        e.setFragmentBytes(Float4 { 0.5f, 0, 0, 0 }, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);   // 0.75
        e.finishDrawn();
        e.finishDrawn();
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);   // 1.25
        e.finishDrawn();
    });
    EXPECT_FLOAT_EQ(t->readFloats()[0], 1.25f);
    // A replacing draw after a finish replaces what the draws before it left.
    GpuRenderPassDescriptor keep;
    keep.colorAttachments[0] = { t, LoadAction::load, StoreAction::store, {} };
    runPass(queue, keep, [&](GpuRenderEncoder& e) {
        e.setPipelineState(add);
        e.setFragmentBytes(Float4 { 0.5f, 0, 0, 0 }, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
        e.finishDrawn();
        e.setPipelineState(none);
        e.setFragmentBytes(Float4 { 0.125f, 0, 0, 0 }, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    EXPECT_FLOAT_EQ(t->readFloats()[0], 0.125f);
}

TEST(GpuTargets, FloatTargetKeepsValuesBeyondOne)
{
    auto lib = library(solidSource);
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba16Float, 3, 2);
    auto p = pipeline(lib, "cover", "solid", { { PixelFormat::rgba16Float } });
    runPass(queue, GpuRenderPassDescriptor::clearing(t, {}), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p);
        e.setFragmentBytes(Float4 { 2.5f, -1.25f, 100.0f, 0.5f }, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    const auto got = t->readFloats();
    EXPECT_EQ(got[0], 2.5f);
    EXPECT_EQ(got[1], -1.25f);
    EXPECT_EQ(got[2], 100.0f);
    EXPECT_EQ(got[got.size() - 4], 2.5f);   // the last pixel too
}

TEST(GpuTargets, ThreeTargetsInOnePass)
{
    const std::string source = prelude + R"(
void three(out vec4 a, out vec4 b, out vec4 c)
{
    a = vec4(2.5, 0.0, 0.0, 1.0);
    b = vec4(0.0, 1.0, 0.0, 1.0);
    c = vec4(0.0, 0.0, 1.0, 0.5);
}
)";
    auto lib = library(source);
    auto queue = device().makeCommandQueue();
    const PixelFormat formats[3] = { PixelFormat::rgba16Float, PixelFormat::rgba8Unorm, PixelFormat::rgba8Unorm };
    GpuRenderPassDescriptor pass;
    std::vector<GpuColorAttachmentFormat> attachments;
    for (int i = 0; i < 3; ++i) {
        pass.colorAttachments[std::size_t(i)] = { target(formats[i], 4, 4), LoadAction::dontCare, StoreAction::store, {} };
        attachments.push_back({ formats[i] });
    }
    auto p = pipeline(lib, "cover", "three", attachments);
    runPass(queue, pass, [&](GpuRenderEncoder& e) {
        e.setPipelineState(p);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    EXPECT_EQ(pass.colorAttachments[0].texture->readFloats()[0], 2.5f);
    EXPECT_EQ(pass.colorAttachments[1].texture->toImage().pixel(3, 3), qRgba(0, 255, 0, 255));
    const auto third = pass.colorAttachments[2].texture->readFloats();
    EXPECT_NEAR(third[2], 1.0, 1e-6);
    EXPECT_NEAR(third[3], 128 / 255.0, 1e-6);
}

TEST(GpuPass, LoadKeepsAndClearReplaces)
{
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba8Unorm, 2, 2);
    runPass(queue, GpuRenderPassDescriptor::clearing(t, { 1, 0, 0, 1 }), [](GpuRenderEncoder&) {});
    GpuRenderPassDescriptor keep;
    keep.colorAttachments[0] = { t, LoadAction::load, StoreAction::store, {} };
    runPass(queue, keep, [](GpuRenderEncoder&) {});
    EXPECT_EQ(t->toImage().pixel(1, 1), qRgba(255, 0, 0, 255));
    runPass(queue, GpuRenderPassDescriptor::clearing(t, { 0, 0, 1, 1 }), [](GpuRenderEncoder&) {});
    EXPECT_EQ(t->toImage().pixel(1, 1), qRgba(0, 0, 255, 255));
}

TEST(GpuPass, EncoderIsRefusedForBadTargets)
{
    auto queue = device().makeCommandQueue();
    auto commands = queue->commandBuffer();
    EXPECT_FALSE(commands->makeRenderEncoder(GpuRenderPassDescriptor {}));   // no target
    auto readOnly = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 2, 2));
    EXPECT_FALSE(commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(readOnly, {})));
    GpuRenderPassDescriptor mixed;
    mixed.colorAttachments[0].texture = target(PixelFormat::rgba8Unorm, 2, 2);
    mixed.colorAttachments[1].texture = target(PixelFormat::rgba8Unorm, 4, 2);
    EXPECT_FALSE(commands->makeRenderEncoder(mixed));
    GpuRenderPassDescriptor gap;
    gap.colorAttachments[0].texture = target(PixelFormat::rgba8Unorm, 2, 2);
    gap.colorAttachments[2].texture = target(PixelFormat::rgba8Unorm, 2, 2);
    EXPECT_FALSE(commands->makeRenderEncoder(gap));

    auto first = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(target(PixelFormat::rgba8Unorm, 2, 2), {}));
    ASSERT_TRUE(first);
    EXPECT_FALSE(commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(target(PixelFormat::rgba8Unorm, 2, 2), {})));
    first->endEncoding();
    EXPECT_TRUE(commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(target(PixelFormat::rgba8Unorm, 2, 2), {})));
    commands->commit();
    EXPECT_FALSE(commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(target(PixelFormat::rgba8Unorm, 2, 2), {})));
    commands->waitUntilCompleted();
}

TEST(GpuPass, CopiesTakeTheirPlaceBetweenPasses)
{
    auto queue = device().makeCommandQueue();
    auto lib = library(solidSource);
    auto solid = pipeline(lib, "cover", "solid", { { PixelFormat::bgra8Unorm, BlendMode::over } });
    auto from = target(PixelFormat::bgra8Unorm, 3, 2);
    auto to = target(PixelFormat::bgra8Unorm, 3, 2);
    // Top row red, bottom row blue, so that a copy turned over would show.
    const std::uint8_t texels[] = { 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                    255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255 };
    from->replace({ 0, 0, 3, 2 }, 0, texels, 12);

    auto commands = queue->commandBuffer();
    {
        auto clear = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(to, { 0, 1, 0, 1 }));
        ASSERT_TRUE(clear);
        EXPECT_FALSE(commands->copyTexture(from, to));   // not while an encoder is open
        clear->endEncoding();
    }
    EXPECT_TRUE(commands->copyTexture(from, to));
    // Then half-transparent white over the copy, in a pass that keeps what is there.
    GpuRenderPassDescriptor keep;
    keep.colorAttachments[0] = { to, LoadAction::load, StoreAction::store, {} };
    auto over = commands->makeRenderEncoder(keep);
    ASSERT_TRUE(over);
    const Float4 half { 0.5f, 0.5f, 0.5f, 0.5f };
    over->setPipelineState(solid);
    over->setFragmentBytes(half, 0);
    over->drawPrimitives(PrimitiveType::triangle, 0, 3);
    over->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    const QImage picture = to->toImage();
    EXPECT_EQ(picture.pixel(1, 0), qRgba(255, 128, 128, 255));
    EXPECT_EQ(picture.pixel(2, 1), qRgba(128, 128, 255, 255));
    EXPECT_EQ(from->toImage().pixel(0, 0), qRgba(255, 0, 0, 255));   // the source is left alone

    // Refused: other sizes, other formats, a target that cannot be drawn into, itself, and
    // once committed.
    auto other = queue->commandBuffer();
    EXPECT_FALSE(other->copyTexture(from, target(PixelFormat::bgra8Unorm, 2, 2)));
    EXPECT_FALSE(other->copyTexture(from, target(PixelFormat::rgba8Unorm, 3, 2)));
    EXPECT_FALSE(other->copyTexture(from, device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 3, 2))));
    EXPECT_FALSE(other->copyTexture(from, from));
    EXPECT_FALSE(other->copyTexture(nullptr, to));
    other->commit();
    EXPECT_FALSE(other->copyTexture(from, to));
    other->waitUntilCompleted();
}

TEST(GpuPass, CopiesOfRectanglesLeaveTheRestAlone)
{
    auto queue = device().makeCommandQueue();
    auto from = target(PixelFormat::bgra8Unorm, 4, 3);
    auto to = target(PixelFormat::bgra8Unorm, 4, 3);
    std::vector<std::uint8_t> red(4 * 3 * 4), green(4 * 3 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i + 2] = red[i + 3] = 255;
        green[i + 1] = green[i + 3] = 255;
    }
    from->replace({ 0, 0, 4, 3 }, 0, red.data(), 16);
    to->replace({ 0, 0, 4, 3 }, 0, green.data(), 16);

    auto commands = queue->commandBuffer();
    // The top-left texel, and a rectangle that reaches past the bottom-right corner.
    EXPECT_TRUE(commands->copyTexture(from, to, { { 0, 0, 1, 1 }, { 2, 1, 5, 5 } }));
    commands->commit();
    commands->waitUntilCompleted();
    const QImage picture = to->toImage();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool copied = (x == 0 && y == 0) || (x >= 2 && y >= 1);
            EXPECT_EQ(picture.pixel(x, y), copied ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 255)) << x << "," << y;
        }
    // No rectangles copy nothing; the same refusals as a whole copy.
    auto other = queue->commandBuffer();
    EXPECT_TRUE(other->copyTexture(from, to, {}));
    EXPECT_FALSE(other->copyTexture(from, target(PixelFormat::bgra8Unorm, 2, 2), { { 0, 0, 1, 1 } }));
    other->commit();
    other->waitUntilCompleted();
}

TEST(GpuPass, ReadBacksOfRectanglesComeAfterTheWorkBeforeThemPackedInOrder)
{
    auto queue = device().makeCommandQueue();
    auto from = target(PixelFormat::bgra8Unorm, 4, 3);
    // Each texel its own blue (its index) and green (its row).
    std::vector<std::uint8_t> texels(4 * 3 * 4);
    for (int i = 0; i < 12; ++i) {
        texels[std::size_t(i) * 4] = std::uint8_t(i);
        texels[std::size_t(i) * 4 + 1] = std::uint8_t(i / 4);
        texels[std::size_t(i) * 4 + 3] = 255;
    }
    from->replace({ 0, 0, 4, 3 }, 0, texels.data(), 16);
    std::vector<std::uint8_t> read(5 * 4, 0xee), cleared(2 * 4, 0xee);
    auto commands = queue->commandBuffer();
    // A 2 x 2 rectangle, then the last texel; then, after a pass that clears it, two texels.
    EXPECT_TRUE(commands->readTexture(from, { { 1, 1, 2, 2 }, { 3, 2, 1, 1 } }, read.data()));
    commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(from, { 0, 0, 1, 1 }))->endEncoding();
    EXPECT_TRUE(commands->readTexture(from, { { 0, 0, 2, 1 } }, cleared.data()));
    // Refused: a rectangle reaching outside, another format.
    EXPECT_FALSE(commands->readTexture(from, { { 3, 2, 2, 1 } }, read.data()));
    EXPECT_FALSE(commands->readTexture(target(PixelFormat::rgba8Unorm, 2, 2), { { 0, 0, 1, 1 } }, read.data()));
    commands->commit();
    commands->waitUntilCompleted();
    const int order[] = { 5, 6, 9, 10, 11 };
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(read[std::size_t(k) * 4], order[k]) << k;
        EXPECT_EQ(read[std::size_t(k) * 4 + 1], order[k] / 4) << k;
        EXPECT_EQ(read[std::size_t(k) * 4 + 3], 255) << k;
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(cleared[std::size_t(k) * 4], 255) << k;   // blue, as cleared
        EXPECT_EQ(cleared[std::size_t(k) * 4 + 1], 0) << k;
    }
}

TEST(GpuPass, EncoderRecordsNothingOnceItsBufferIsCommittedOrGone)
{
    auto lib = library(solidSource);
    auto p = pipeline(lib, "cover", "solid", { { PixelFormat::rgba8Unorm } });
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba8Unorm, 2, 2);
    auto commands = queue->commandBuffer();
    auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(t, { 1, 0, 0, 1 }));
    ASSERT_TRUE(encoder);
    commands->commit();
    commands->waitUntilCompleted();
    encoder->setPipelineState(p);
    encoder->setFragmentBytes(Float4 { 0, 1, 0, 1 }, 0);
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    commands.reset();
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
    EXPECT_EQ(t->toImage().pixel(0, 0), qRgba(255, 0, 0, 255));
}

// A std140 record: the C++ layout matches the shader's, short bytes read as zeros, and an
// empty slot reads zeros.
TEST(GpuBindings, RecordsMatchTheShaderLayout)
{
    struct Probe {
        Float2 size;
        float scale;
        float time;
        Float4 colour;
        float last;
    };
    static_assert(sizeof(Probe) == 48 && offsetof(Probe, scale) == 8 && offsetof(Probe, colour) == 16
                  && offsetof(Probe, last) == 32);
    const std::string source = prelude + R"(
#if defined(ENTRY_probe) && defined(STAGE_FRAGMENT)
layout(std140) uniform Probe_f0 { vec2 size; float scale; float time; vec4 colour; float last; };
layout(std140) uniform Other_f2 { vec4 other; };
vec4 probe()
{
    int x = int(gl_FragCoord.x);
    if (x == 0) return vec4(size, scale, time);
    if (x == 1) return colour;
    if (x == 2) return vec4(last, other.xyz);
    return vec4(0.0);
}
#endif
)";
    auto lib = library(source);
    auto p = pipeline(lib, "cover", "probe", { { PixelFormat::rgba16Float } });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->memberOffset("scale"), int(offsetof(Probe, scale)));
    EXPECT_EQ(p->memberOffset("time"), int(offsetof(Probe, time)));
    EXPECT_EQ(p->memberOffset("colour"), int(offsetof(Probe, colour)));
    EXPECT_EQ(p->memberOffset("last"), int(offsetof(Probe, last)));
    ASSERT_EQ(p->blocks().size(), 2u);

    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba16Float, 3, 1);
    const Probe record { { 1, 2 }, 3, 4, { 5, 6, 7, 8 }, 9 };
    auto check = [&](std::size_t length, std::vector<float> expected) {
        runPass(queue, GpuRenderPassDescriptor::clearing(t, {}), [&](GpuRenderEncoder& e) {
            e.setPipelineState(p);
            e.setFragmentBytes(&record, length, 0);   // slot 2 left empty
            e.drawPrimitives(PrimitiveType::triangle, 0, 3);
        });
        EXPECT_EQ(t->readFloats(), expected);
    };
    check(sizeof record, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0 });
    check(16, { 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0 });   // the rest padded with zeros
}

// Records read by index: a buffer at an offset and bytes, both as samplerBuffer texels;
// the buffer is read as it stands at commit.
TEST(GpuBindings, BuffersAreReadByIndexAtCommit)
{
    const std::string source = prelude + R"(
VARY vec4 dotColour;
#if defined(ENTRY_dots) && defined(STAGE_VERTEX)
uniform samplerBuffer dots_v0;
layout(std140) uniform DotsTarget_v1 { vec2 dotsTarget; };
VOut dots(int v, int i)
{
    vec4 at = texelFetch(dots_v0, 2 * i);
    dotColour = texelFetch(dots_v0, 2 * i + 1);
    vec2 corner = vec2(float(v & 1), float((v >> 1) & 1));
    vec2 p = at.xy + corner;   // one pixel
    return VOut(vec4(p / dotsTarget * 2.0 - 1.0, 0.0, 1.0));
}
#endif
vec4 dotFill() { return dotColour; }
)";
    auto lib = library(source);
    auto p = pipeline(lib, "dots", "dotFill", { { PixelFormat::rgba8Unorm } });
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba8Unorm, 4, 4);
    // Record i: position, colour. The first record is skipped by the offset.
    std::vector<Float4> records { { 3, 3, 0, 0 }, { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, { 1, 0, 0, 1 }, { 2, 1, 0, 0 }, { 0, 0, 1, 1 } };
    auto buffer = device().makeBuffer(records.data(), records.size() * sizeof(Float4));
    auto commands = queue->commandBuffer();
    auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(t, {}));
    encoder->setPipelineState(p);
    encoder->setVertexBuffer(buffer, 2 * sizeof(Float4), 0);
    encoder->setVertexBytes(Float2 { 4, 4 }, 1);
    encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4, 2);
    encoder->endEncoding();
    // Written after encoding, before commit: the draw sees it.
    static_cast<Float4*>(buffer->contents())[5] = { 0, 1, 0, 1 };
    commands->commit();
    commands->waitUntilCompleted();
    QImage image = t->toImage();
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(2, 1), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(3, 3), qRgba(0, 0, 0, 255));   // the skipped record: the clear colour

    // The same records as bytes, from the start.
    runPass(queue, GpuRenderPassDescriptor::clearing(t, {}), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p);
        e.setVertexBytes(records.data(), records.size() * sizeof(Float4), 0);
        e.setVertexBytes(Float2 { 4, 4 }, 1);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4, 1);
    });
    EXPECT_EQ(t->toImage().pixel(3, 3), qRgba(255, 255, 255, 255));
}

// Samplings chosen by name; an empty texture slot reads transparent black.
TEST(GpuBindings, SamplingFollowsTheUniformName)
{
    const std::string source = prelude + R"(
#ifdef ENTRY_samples
uniform sampler2D edge_f0_linear;
uniform sampler2D edge_f0_linearRepeat;
uniform sampler2D edge_f0_nearest;
uniform sampler2D missing_f1;
vec4 samples()
{
    vec2 at = vec2(0.0, 0.5);   // the left edge of texel 0
    return vec4(texture(edge_f0_linear, at).r, texture(edge_f0_linearRepeat, at).r,
                texture(edge_f0_nearest, vec2(0.6, 0.5)).r, texture(missing_f1, at).a);
}
#endif
)";
    auto lib = library(source);
    auto p = pipeline(lib, "cover", "samples", { { PixelFormat::rgba16Float } });
    auto queue = device().makeCommandQueue();
    const std::uint8_t texels[2] = { 0, 255 };
    auto edge = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::r8Unorm, 2, 1));
    edge->replace({ 0, 0, 2, 1 }, 0, texels, 2);
    auto t = target(PixelFormat::rgba16Float, 1, 1);
    runPass(queue, GpuRenderPassDescriptor::clearing(t, { 1, 1, 1, 1 }), [&](GpuRenderEncoder& e) {
        e.setPipelineState(p);
        e.setFragmentTexture(edge, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    const auto got = t->readFloats();
    EXPECT_NEAR(got[0], 0.0, 1e-3);   // clamped: texel 0 alone
    EXPECT_NEAR(got[1], 0.5, 1e-2);   // repeated: halfway between texel 1 and texel 0
    EXPECT_NEAR(got[2], 1.0, 1e-3);
    EXPECT_NEAR(got[3], 0.0, 1e-3);
}

// A parked texture is given again, from its refill, before whatever uses its texels: a draw
// whose program samples it (counted as a read), a read-back, an upload of part of it. A draw
// that only binds it (its program reads no such slot) neither counts nor brings it back.
TEST(GpuTexture, AParkedTextureIsGivenAgainBeforeWhatReadsIt)
{
    const std::string source = prelude + R"(
#if defined(ENTRY_sampleAt) && defined(STAGE_FRAGMENT)
uniform sampler2D picture_f0_nearest;
vec4 sampleAt() { return texelFetch(picture_f0_nearest, ivec2(gl_FragCoord.xy), 0); }
#endif
vec4 grey() { return vec4(0.5); }
)";
    auto lib = library(source);
    auto reads = pipeline(lib, "cover", "sampleAt", { { PixelFormat::rgba8Unorm } });
    auto ignores = pipeline(lib, "cover", "grey", { { PixelFormat::rgba8Unorm } });
    auto queue = device().makeCommandQueue();
    const int w = 5, h = 3;
    std::vector<std::uint8_t> texels(std::size_t(w * h * 4));
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = std::uint8_t(i * 37 + 11);
    auto picture = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, w, h));
    ASSERT_TRUE(picture);
    picture->replace({ 0, 0, w, h }, 0, texels.data(), std::size_t(w) * 4);
    int refills = 0;
    auto refill = [&](GpuTexture& t) {
        ++refills;
        t.replace({ 0, 0, w, h }, 0, texels.data(), std::size_t(w) * 4);
    };
    auto drawWith = [&](const GpuPipelinePtr& p) {
        auto t = target(PixelFormat::rgba8Unorm, w, h);
        runPass(queue, GpuRenderPassDescriptor::clearing(t, {}), [&](GpuRenderEncoder& e) {
            e.setPipelineState(p);
            e.setFragmentTexture(picture, 0);
            e.drawPrimitives(PrimitiveType::triangle, 0, 3);
        });
        std::vector<std::uint8_t> got(texels.size());
        t->getBytes(got.data(), std::size_t(w) * 4, { 0, 0, w, h });
        return got;
    };

    EXPECT_EQ(drawWith(reads), texels);
    EXPECT_EQ(picture->drawsRead(), 1u);
    picture->park(refill);
    ASSERT_TRUE(picture->isParked());
    // Bound but not read: still let go, no read counted.
    drawWith(ignores);
    EXPECT_TRUE(picture->isParked());
    EXPECT_EQ(picture->drawsRead(), 1u);
    EXPECT_EQ(refills, 0);
    // Read: given again first, once, and the draw sees every texel as uploaded.
    EXPECT_EQ(drawWith(reads), texels);
    EXPECT_FALSE(picture->isParked());
    EXPECT_EQ(picture->drawsRead(), 2u);
    EXPECT_EQ(drawWith(reads), texels);
    EXPECT_EQ(refills, 1);

    // A read-back of a parked texture gives the refilled texels.
    picture->park(refill);
    std::vector<std::uint8_t> back(texels.size(), 0xee);
    picture->getBytes(back.data(), std::size_t(w) * 4, { 0, 0, w, h });
    EXPECT_EQ(back, texels);
    EXPECT_EQ(refills, 2);

    // An upload of part of a parked texture lands on the refilled rest.
    picture->park(refill);
    const std::uint8_t one[4] = { 1, 2, 3, 4 };
    picture->replace({ 2, 1, 1, 1 }, 0, one, 4);
    EXPECT_EQ(refills, 3);
    std::vector<std::uint8_t> want = texels;
    std::copy_n(one, 4, &want[std::size_t((1 * w + 2) * 4)]);
    EXPECT_EQ(drawWith(reads), want);
}

// What a pipeline refuses, with a message that says why.
TEST(GpuPipeline, FailuresSayWhy)
{
    const std::string source = prelude + R"(
vec4 plain() { return vec4(1.0); }
#ifdef ENTRY_unnamedBlock
layout(std140) uniform Unnamed { vec4 unnamedColour; };
vec4 unnamedBlock() { return unnamedColour; }
#endif
#ifdef ENTRY_looseUniform
uniform vec4 loose;
vec4 looseUniform() { return loose; }
#endif
#ifdef ENTRY_badSampling
uniform sampler2D pic_f0_blurry;
vec4 badSampling() { return texture(pic_f0_blurry, vec2(0.5)); }
#endif
)";
    auto lib = library(source);
    struct Case {
        const char* vertex;
        const char* fragment;
        int targets;
        const char* says;
    };
    const Case cases[] = {
        { "cover", "absent", 1, "fragment function absent" },
        { "nowhere", "plain", 1, "vertex function nowhere" },
        { "cover", "unnamedBlock", 1, "uniform block Unnamed" },
        { "cover", "looseUniform", 1, "uniform loose" },
        { "cover", "badSampling", 1, "sampler pic_f0_blurry" },
        { "cover", "plain", 0, "colour attachments" },
        { "cover", "plain", 2, "fragment function plain" },   // one output for two targets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        QString error;
        std::vector<GpuColorAttachmentFormat> formats(std::size_t(c.targets), { PixelFormat::rgba8Unorm });
        EXPECT_FALSE(pipeline(lib, c.vertex, c.fragment, formats, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
}

TEST(GpuLibrary, CompileErrorsNameTheSection)
{
    QString error;
    const std::string head = "// section: first.glsl\nfloat fine() { return 1.0; }\n// section: second.glsl\n";
    EXPECT_FALSE(device().makeLibrary(head + "float broken() { return 1.0 }\n", &error));   // syntax
    EXPECT_TRUE(error.startsWith(QLatin1String("second.glsl:1("))) << error.toStdString();
    EXPECT_FALSE(device().makeLibrary(head + "\nvec4 wrong() { return 1.0; }\n", &error));   // semantics
    EXPECT_TRUE(error.startsWith(QLatin1String("second.glsl:2("))) << error.toStdString();
    auto fine = device().makeLibrary(head, &error);
    ASSERT_TRUE(fine);
    QString missing;
    EXPECT_FALSE(pipeline(fine, "absent", "fine", { { PixelFormat::rgba8Unorm } }, &missing));
    EXPECT_TRUE(missing.contains(QLatin1String("main:1("))) << missing.toStdString();

    // Fragment-only code outside its guard fails the up-front check too.
    EXPECT_FALSE(device().makeLibrary("vec4 f() { return gl_FragCoord; }\n", &error));
    auto lib = device().makeLibrary("#ifdef ENTRY_one\nfloat one() { return 1.0; }\n#endif\n#ifdef ENTRY_two\n#endif\n", &error);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->entryNames(), (std::vector<std::string> { "one", "two" }));
}

TEST(GpuCommandBuffer, CompletionHandlersRunInOrderOnTheMainThread)
{
    auto queue = device().makeCommandQueue();
    auto t = target(PixelFormat::rgba8Unorm, 64, 64);
    std::vector<int> order;
    std::vector<GpuCommandBufferPtr> buffers;
    for (int i = 0; i < 3; ++i) {
        auto commands = queue->commandBuffer();
        commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(t, {}));
        commands->addCompletedHandler([&order, i] { order.push_back(i); });
        EXPECT_EQ(commands->status(), GpuCommandStatus::notCommitted);
        commands->commit();
        buffers.push_back(commands);
    }
    // The run loop finds them finished.
    EXPECT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(buffers[2]->status(), GpuCommandStatus::completed);
    EXPECT_EQ(queue->inFlightCount(), 0);

    // Waiting on the last one completes the earlier ones first.
    order.clear();
    for (int i = 0; i < 3; ++i) {
        auto commands = queue->commandBuffer();
        commands->addCompletedHandler([&order, i] { order.push_back(i); });
        commands->commit();
        buffers[std::size_t(i)] = commands;
    }
    buffers[2]->waitUntilCompleted();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));

    // A bounded number in flight, waited for without a semaphore.
    for (int i = 0; i < 5; ++i) {
        auto commands = queue->commandBuffer();
        commands->commit();
        queue->waitUntilInFlightAtMost(2);
        EXPECT_LE(queue->inFlightCount(), 2);
    }
    queue->waitUntilInFlightAtMost(0);
    EXPECT_EQ(queue->inFlightCount(), 0);
}

TEST(GpuTextureLoader, PicturesArePremultipliedAndKeepTheirValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 40, 255));
    picture.setPixel(1, 0, qRgba(255, 0, 100, 128));   // half transparent, straight colour
    ASSERT_TRUE(picture.save(path));

    GpuTextureLoader loader(device());
    QString error;
    auto texture = loader.newTexture(path, {}, &error);
    ASSERT_TRUE(texture) << error.toStdString();
    EXPECT_EQ(texture->pixelFormat(), PixelFormat::rgba8Unorm);
    EXPECT_EQ(texture->storageMode(), StorageMode::privateStorage);
    std::uint8_t texel[4];
    texture->getBytes(texel, 4, { 1, 0, 1, 1 });
    EXPECT_NEAR(texel[0], 128, 1);
    EXPECT_EQ(texel[1], 0);
    EXPECT_NEAR(texel[2], 50, 1);
    EXPECT_EQ(texel[3], 128);
    texture->getBytes(texel, 4, { 0, 1, 1, 1 });
    EXPECT_EQ(texel[0], 200);   // no colour-space conversion
    EXPECT_EQ(texel[2], 40);

    GpuTextureLoaderOptions mipmapped;
    mipmapped.generateMipmaps = true;
    auto withMips = loader.newTexture(path, mipmapped, &error);
    ASSERT_TRUE(withMips);
    EXPECT_EQ(withMips->mipmapLevelCount(), 3);
    std::uint8_t smallest[4];
    withMips->getBytes(smallest, 4, { 0, 0, 1, 1 }, 2);
    EXPECT_GT(smallest[3], 200);

    EXPECT_FALSE(loader.newTexture(dir.filePath(QStringLiteral("missing.png")), {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("missing.png")));
    EXPECT_TRUE(GpuTextureLoader::decode(path).format() == QImage::Format_RGBA8888_Premultiplied);
}

// Work on the processor runs at commit in its place among the passes: it sees what the passes
// before it drew, and what it writes is there for the passes and read-backs after it. A buffer
// dropped uncommitted never runs it.
TEST(GpuPass, ProcessorWorkRunsInItsPlaceAtCommitOnly)
{
    auto queue = device().makeCommandQueue();
    auto texture = target(PixelFormat::bgra8Unorm, 2, 1);
    std::vector<std::uint8_t> seen(8, 0xee), after(8, 0xee);
    auto commands = queue->commandBuffer();
    commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(texture, { 1, 0, 0, 1 }))->endEncoding();
    int runs = 0;
    EXPECT_TRUE(commands->process([&] {
        ++runs;
        texture->getBytes(seen.data(), 8, { 0, 0, 2, 1 });
        const std::uint8_t green[4] = { 0, 255, 0, 255 };
        texture->replace({ 1, 0, 1, 1 }, 0, green, 4);
    }));
    EXPECT_TRUE(commands->readTexture(texture, { { 0, 0, 2, 1 } }, after.data()));
    EXPECT_EQ(runs, 0);   // recorded, not run
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(runs, 1);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(seen[std::size_t(k) * 4 + 2], 255) << k;   // red, as cleared before it
        EXPECT_EQ(seen[std::size_t(k) * 4 + 1], 0) << k;
    }
    EXPECT_EQ(after[2], 255);   // the first texel as cleared, the second as written
    EXPECT_EQ(after[4 + 1], 255);
    EXPECT_EQ(after[4 + 2], 0);
    EXPECT_FALSE(commands->process([&] { ++runs; }));   // committed: refused
    {
        auto dropped = queue->commandBuffer();
        EXPECT_TRUE(dropped->process([&] { ++runs; }));
    }
    EXPECT_EQ(runs, 1);
}

// The software rasteriser keeps what a batch of drawing read until it takes the batch up
// again, first idle batch first: a big texture read at a busy moment (the last of many
// passes in flight) and then deleted keeps its storage while single passes follow, until
// the finished batches are let go.
TEST(GpuDevice, ABigTextureReadAtABusyMomentGivesItsStorageBackOnceBatchesAreLetGo)
{
    // The texture's storage a mapping of its own, as the program has it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const std::string source = prelude + R"(
#if defined(ENTRY_sampleAt) && defined(STAGE_FRAGMENT)
uniform sampler2D picture_f0_nearest;
vec4 sampleAt() { return texelFetch(picture_f0_nearest, ivec2(gl_FragCoord.xy), 0); }
#endif
)";
    auto lib = library(source);
    auto reads = pipeline(lib, "cover", "sampleAt", { { PixelFormat::rgba8Unorm } });
    auto queue = device().makeCommandQueue();
    const int side = 2048;
    const double pictureBytes = double(side) * side * 4;
    auto mapped = [] { return double(mallinfo2().hblkhd); };
    auto busy = target(PixelFormat::rgba8Unorm, 1024, 1024);
    auto small = target(PixelFormat::rgba8Unorm, 4, 4);
    auto other = target(PixelFormat::rgba8Unorm, 4, 4);
    // What one picture read at a busy moment gives back once it goes.
    auto givenBack = [&] {
        const double before = mapped();
        auto picture = device().makeTexture(GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, side, side));
        EXPECT_TRUE(picture);
        EXPECT_GE(mapped() - before, pictureBytes);
        // Big clears queued one behind the other, the read last: each its own batch.
        auto commands = queue->commandBuffer();
        for (int i = 0; i < 5; ++i)
            commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(busy, { 0.1 * i, 0, 0, 1 }))->endEncoding();
        auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(small, {}));
        encoder->setPipelineState(reads);
        encoder->setFragmentTexture(picture, 0);
        encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        // Quiet frames after, one pass at a time, reading another texture; and the big one goes.
        for (int i = 0; i < 3; ++i)
            runPass(queue, GpuRenderPassDescriptor::clearing(small, {}), [&](GpuRenderEncoder& e) {
                e.setPipelineState(reads);
                e.setFragmentTexture(other, 0);
                e.drawPrimitives(PrimitiveType::triangle, 0, 3);
            });
        const double held = mapped();
        picture.reset();
        device().releaseFinishedBatches();
        runPass(queue, GpuRenderPassDescriptor::clearing(small, {}), [](GpuRenderEncoder&) {});
        queue->waitUntilInFlightAtMost(0);
        return held - mapped();
    };
    // The release counts on its first clear outlasting the batches queued behind it, which a
    // loaded machine can now and then undo: a few tries, of which one must give it all back
    // (without the release none does).
    double freed = 0;
    for (int attempt = 0; attempt < 3 && freed < 0.7 * pictureBytes; ++attempt)
        freed = givenBack();
    // The release's own long clear may still be held, a quarter of the picture's size.
    EXPECT_GE(freed, 0.7 * pictureBytes) << "given back: " << freed / 1048576 << " MB";
}
